#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::cli {

// A plain-text table whose columns line up in a terminal: cells are padded by
// the columns they take on screen, not by their bytes.
class TextTable {
  public:
    // How a column gives up room when the table is wider than the terminal.
    enum class Shrink {
        never,
        atEnd,   // "Reverse-DNS (com.vend…"
        asPath,  // "/Users/alex/…/com.vendor.app.plist": the name stays
    };

    explicit TextTable(std::vector<std::string> headings);

    // Lets `column` give up room, down to its heading's width or a width
    // that still says something (10 columns of text, 24 of a path).
    TextTable& shrink(std::size_t column, Shrink how);

    // Missing cells are blank; extra cells are an error of the caller. Control
    // characters in cells are shown escaped.
    void addRow(std::vector<std::string> cells);

    // Columns separated by two spaces, the last one unpadded. Within `columns`
    // (when given) as far as the shrinking columns allow: the widest of them
    // gives up room first. When that is not enough, a path column leaves the
    // row for a line of its own below it.
    void print(std::ostream& out, std::optional<std::size_t> columns = std::nullopt) const;

  private:
    // The widths of the columns not in `left out`, shrunk towards `columns`;
    // the second is whether they fit.
    std::pair<std::vector<std::size_t>, bool> fittedWidths(
        std::optional<std::size_t> columns, std::optional<std::size_t> leftOut) const;

    std::vector<std::string> headings_;
    std::vector<Shrink> shrinks_;
    std::vector<std::vector<std::string>> rows_;
};

// Terminal columns a UTF-8 text takes (wide scripts and emoji two, combining marks none).
std::size_t displayWidth(std::string_view text);

// `text` followed by spaces up to `columns` terminal columns (by display
// width: accents, CJK and emoji count as the terminal shows them).
std::string paddedToWidth(std::string_view text, std::size_t columns);

}  // namespace tarnwick::cli
