#include "cli/TextTable.h"

#include <algorithm>
#include <cassert>
#include <ostream>

#include "cli/TerminalText.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::cli {

std::size_t displayWidth(std::string_view text) {
    return text::displayWidth(text);
}

std::string paddedToWidth(std::string_view text, std::size_t columns) {
    std::string line(text);
    const std::size_t width = text::displayWidth(text);
    if (width < columns) line.append(columns - width, ' ');
    return line;
}

TextTable::TextTable(std::vector<std::string> headings) : headings_(std::move(headings)) {}

void TextTable::addRow(std::vector<std::string> cells) {
    assert(cells.size() <= headings_.size());
    cells.resize(headings_.size());
    for (auto& cell : cells) cell = terminalSafe(cell, false);
    rows_.push_back(std::move(cells));
}

void TextTable::print(std::ostream& out) const {
    std::vector<std::size_t> widths;
    for (const auto& heading : headings_) widths.push_back(text::displayWidth(heading));
    for (const auto& row : rows_)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], text::displayWidth(row[i]));

    auto printLine = [&](const std::vector<std::string>& cells) {
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            line += cells[i];
            if (i + 1 < cells.size())
                line.append(widths[i] - text::displayWidth(cells[i]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    };
    printLine(headings_);
    for (const auto& row : rows_) printLine(row);
}

}  // namespace tarnwick::cli
