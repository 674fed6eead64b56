/*
 * Lays out rows as columns padded by display width rather than by bytes. Cells are escaped when
 * added and kept whole; elidedAtEnd or elidedPath cuts them to their column only while printing.
 * print asks fittedWidths for widths within the terminal, and the widest column allowed to shrink
 * gives up one column at a time. When that fails and a path column exists, the widths are
 * recomputed without it and each data row's path goes on a line of its own.
 */
#include "cli/TextTable.h"

#include <algorithm>
#include <cassert>
#include <ostream>

#include "cli/TerminalText.h"
#include "cli/TextFit.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::cli {

std::size_t displayWidth(std::string_view text) {
    return text::displayWidth(text);
}

std::string paddedToWidth(std::string_view text, std::size_t columns) {
    std::string line(text);
    const std::size_t width = text::displayWidth(text);
    // Text that is already as wide as columns, or wider, comes back unchanged and is never cut.
    if (width < columns) line.append(columns - width, ' ');
    return line;
}

// Every column starts as Shrink::never, one entry per heading, so shrinks_ and headings_ always
// have the same length.
TextTable::TextTable(std::vector<std::string> headings)
    : headings_(std::move(headings)), shrinks_(headings_.size(), Shrink::never) {}

TextTable& TextTable::shrink(std::size_t column, Shrink how) {
    assert(column < shrinks_.size());
    shrinks_[column] = how;
    return *this;
}

void TextTable::addRow(std::vector<std::string> cells) {
    assert(cells.size() <= headings_.size());
    // Short rows are padded with empty cells, so every row has one cell per heading, which
    // fittedWidths and print index without checking.
    cells.resize(headings_.size());
    for (auto& cell : cells) cell = terminalSafe(cell, false);
    rows_.push_back(std::move(cells));
}

std::pair<std::vector<std::size_t>, bool> TextTable::fittedWidths(
    std::optional<std::size_t> columns, std::optional<std::size_t> leftOut) const {
    std::vector<std::size_t> widths;
    for (const auto& heading : headings_) widths.push_back(text::displayWidth(heading));
    for (const auto& row : rows_)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], text::displayWidth(row[i]));
    if (!columns) return {widths, true};

    std::size_t total = 0;
    for (std::size_t i = 0; i < widths.size(); ++i)
        if (i != leftOut) total += widths[i] + 2;
    // The sum counts a two-column gap after every kept column; the last one has no gap, so two
    // come off.
    total -= 2;
    auto least = [&](std::size_t i) {
        const std::size_t useful = shrinks_[i] == Shrink::asPath ? 24 : 10;
        return std::max(text::displayWidth(headings_[i]), useful);
    };
    // Example with both wide columns shrinkable: widths 8, 40 and 30 in 70 columns total 82. The
    // 40 gives up 10 to tie at 30. Ties go to the lower index, so it reaches 29 first, then the
    // other reaches 29, and the total is 70.
    while (total > *columns) {
        // The widest column that may still give up room gives one column.
        std::optional<std::size_t> widest;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            if (i == leftOut || shrinks_[i] == Shrink::never || widths[i] <= least(i)) continue;
            if (!widest || widths[i] > widths[*widest]) widest = i;
        }
        // No column can give more, so the widths come back shrunk as far as allowed and marked as
        // not fitting.
        if (!widest) return {widths, false};
        --widths[*widest];
        --total;
    }
    return {widths, true};
}

void TextTable::print(std::ostream& out, std::optional<std::size_t> columns) const {
    // Named members, not a structured binding: lambdas below use them.
    const auto fitting = fittedWidths(columns, std::nullopt);
    auto widths = fitting.first;
    const bool fits = fitting.second;
    std::optional<std::size_t> pathBelow;
    if (!fits) {
        const auto path = std::find(shrinks_.begin(), shrinks_.end(), Shrink::asPath);
        if (path != shrinks_.end()) {
            pathBelow = static_cast<std::size_t>(path - shrinks_.begin());
            // Only the first path column moves below the row. The recomputed widths are used even
            // if they still do not fit.
            widths = fittedWidths(columns, pathBelow).first;
        }
    }
    auto fitted = [&](std::size_t i, const std::string& cell, std::size_t width) {
        if (shrinks_[i] == Shrink::atEnd) return elidedAtEnd(cell, width);
        if (shrinks_[i] == Shrink::asPath) return elidedPath(cell, width);
        return cell;
    };
    auto printLine = [&](const std::vector<std::string>& cells, bool heading) {
        std::string line;
        // The last printed column is left unpadded. When the path column is last and printed
        // below, the column before it is treated as last.
        const std::size_t last =
            pathBelow == cells.size() - 1 ? cells.size() - 2 : cells.size() - 1;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i == pathBelow) continue;
            const std::string cell = fitted(i, cells[i], widths[i]);
            line += cell;
            // Each column but the last printed one is padded to its width plus the two-space gap.
            // Trailing spaces left by blank cells at the end are trimmed after the loop.
            if (i < last) line.append(widths[i] - text::displayWidth(cell) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
        // Headings never get a path line. columns is always set here, because pathBelow is only
        // chosen when widths were fitted to columns and did not fit.
        if (!pathBelow || heading) return;
        // Under the row's second column, where the eye goes on from the first.
        const std::size_t indent = std::min(widths[0] + 2, *columns / 4);
        out << std::string(indent, ' ') << fitted(*pathBelow, cells[*pathBelow], *columns - indent)
            << '\n';
    };
    printLine(headings_, true);
    for (const auto& row : rows_) printLine(row, false);
}

}  // namespace tarnwick::cli
