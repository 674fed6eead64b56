#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::cli {

// A plain-text table whose columns line up in a terminal: cells are padded by
// the columns they take on screen, not by their bytes.
class TextTable {
  public:
    explicit TextTable(std::vector<std::string> headings);

    // Missing cells are blank; extra cells are an error of the caller. Control
    // characters in cells are shown escaped.
    void addRow(std::vector<std::string> cells);

    // Columns separated by two spaces, the last one unpadded.
    void print(std::ostream& out) const;

  private:
    std::vector<std::string> headings_;
    std::vector<std::vector<std::string>> rows_;
};

// Terminal columns a UTF-8 text takes (wide scripts and emoji two, combining marks none).
std::size_t displayWidth(std::string_view text);

// `text` followed by spaces up to `columns` terminal columns (by display
// width: accents, CJK and emoji count as the terminal shows them).
std::string paddedToWidth(std::string_view text, std::size_t columns);

}  // namespace tarnwick::cli
