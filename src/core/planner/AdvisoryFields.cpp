#include "core/planner/AdvisoryFields.h"

#include <vector>

namespace tarnwick::AdvisoryFields {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Tab-separated columns; without a tab (a copy from a terminal) columns are
// separated by two or more spaces, since names and "id (version)" hold single ones.
std::vector<std::string_view> columns(std::string_view line) {
    std::vector<std::string_view> parts;
    const bool tabs = line.find('\t') != std::string_view::npos;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = tabs ? line.find('\t', start) : line.find("  ", start);
        if (end == std::string_view::npos) end = line.size();
        parts.push_back(trimmed(line.substr(start, end - start)));
        if (end == line.size()) break;
        start = end + 1;
        if (!tabs)
            while (start < line.size() && line[start] == ' ') ++start;
    }
    return parts;
}

// "identifier (1.0/14)" or "identifier(1.0)": the identifier and what the brackets hold.
bool splitIdentifierAndVersion(std::string_view text, std::string& identifier,
                               std::string& version) {
    if (!text.ends_with(')')) return false;
    const auto open = text.rfind('(');
    if (open == std::string_view::npos || open == 0) return false;
    identifier = std::string(trimmed(text.substr(0, open)));
    version = std::string(trimmed(text.substr(open + 1, text.size() - open - 2)));
    return !identifier.empty() && identifier.find_first_of(" \t") == std::string::npos;
}

bool isElectionMark(char c) {
    return c == '+' || c == '-' || c == '!' || c == '=' || c == '?';
}

}  // namespace

std::optional<Registration> systemExtension(std::string_view line) {
    const std::vector<std::string_view> parts = columns(trimmed(line));
    // Team, identifier and version, name and state; the flag columns before them are
    // empty or "*" and may have been trimmed away.
    if (parts.size() < 4 || parts.size() > 6) return std::nullopt;
    const std::size_t flags = parts.size() - 4;
    for (std::size_t i = 0; i < flags; ++i)
        if (!parts[i].empty() && parts[i] != "*") return std::nullopt;
    const std::string_view state = parts[flags + 3];
    if (state.size() < 2 || state.front() != '[' || state.back() != ']') return std::nullopt;

    Registration fields;
    std::string version;
    if (!splitIdentifierAndVersion(parts[flags + 1], fields.identifier, version))
        return std::nullopt;
    const auto slash = version.find('/');
    fields.version = version.substr(0, slash);
    if (slash != std::string::npos) fields.build = version.substr(slash + 1);
    fields.teamID = std::string(parts[flags]);
    fields.name = std::string(parts[flags + 2]);
    fields.state = std::string(trimmed(state.substr(1, state.size() - 2)));
    return fields;
}

std::string plugInElection(char mark) {
    switch (mark) {
        case '+':
            return "elected to use";
        case '-':
            return "elected to ignore";
        case '!':
            return "elected for debugging";
        case '=':
            return "superseded by another plug-in";
        case '?':
            return "election unknown";
        default:
            return "no election";
    }
}

std::optional<Registration> plugIn(std::string_view line) {
    line = trimmed(line);
    char mark = ' ';
    if (line.size() > 1 && isElectionMark(line[0]) && (line[1] == ' ' || line[1] == '\t')) {
        mark = line[0];
        line = trimmed(line.substr(1));
    }
    // The identifier and its version end at the first ")": a path after it may hold more.
    const auto close = line.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    Registration fields;
    if (!splitIdentifierAndVersion(line.substr(0, close + 1), fields.identifier, fields.version))
        return std::nullopt;
    fields.state = plugInElection(mark);

    std::string_view rest = line.substr(close + 1);
    if (trimmed(rest).empty()) return fields;
    if (rest.find('\t') != std::string_view::npos) {
        // UUID, time, path: the path is the last column and keeps its own spaces.
        const std::vector<std::string_view> parts = columns(trimmed(rest));
        if (parts.size() < 3) return std::nullopt;
        fields.path = std::string(parts.back());
    } else {
        // A copy from a terminal: UUID, "date time zone", then the path to the end.
        rest = trimmed(rest);
        std::size_t at = 0;
        for (int word = 0; word < 4; ++word) {
            at = rest.find(' ', at);
            if (at == std::string_view::npos) return std::nullopt;
            ++at;
        }
        fields.path = std::string(trimmed(rest.substr(at)));
    }
    if (!fields.path.starts_with('/')) return std::nullopt;
    return fields;
}

}  // namespace tarnwick::AdvisoryFields
