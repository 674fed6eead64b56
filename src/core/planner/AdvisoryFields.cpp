#include "core/planner/AdvisoryFields.h"

#include <vector>

#include "core/text/TextUtilities.h"

namespace tarnwick::ArtifactScanner {
namespace {

std::vector<std::string_view> splitAtTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string_view::npos;
         tab = line.find('\t', from)) {
        fields.push_back(line.substr(from, tab - from));
        from = tab + 1;
    }
    fields.push_back(line.substr(from));
    return fields;
}

std::string trimmed(std::string_view text) {
    return text::trimmedWhitespace(text);
}

}  // namespace

std::optional<SystemExtensionFields> parseSystemExtensionLine(std::string_view line) {
    const auto fields = splitAtTabs(line);
    // Read from the end: leading empty flags may have been trimmed away.
    if (fields.size() < 4 || fields.size() > 6) return std::nullopt;
    const std::size_t last = fields.size() - 1;
    const std::string_view state = fields[last];
    if (state.size() < 2 || state.front() != '[' || state.back() != ']') return std::nullopt;
    const std::string_view identity = fields[last - 2];
    const std::size_t open = identity.rfind(" (");
    if (open == std::string_view::npos || identity.back() != ')') return std::nullopt;

    SystemExtensionFields row;
    row.state = trimmed(state.substr(1, state.size() - 2));
    row.name = trimmed(fields[last - 1]);
    row.bundleID = trimmed(identity.substr(0, open));
    row.version = trimmed(identity.substr(open + 2, identity.size() - open - 3));
    row.teamID = trimmed(fields[last - 3]);
    const std::size_t flags = last - 3;  // 0, 1 or 2 of "enabled", "active"
    for (std::size_t i = 0; i < flags; ++i)
        if (const std::string flag = trimmed(fields[i]); !flag.empty() && flag != "*")
            return std::nullopt;  // the header ("enabled active …") or no row at all
    if (flags == 2) row.enabled = trimmed(fields[0]) == "*";
    if (flags >= 1) row.active = trimmed(fields[flags - 1]) == "*";
    if (row.bundleID.empty()) return std::nullopt;
    return row;
}

std::optional<PluginFields> parsePluginLine(std::string_view line) {
    PluginFields plugin;
    if (!line.empty() && std::string_view("+-!=").find(line.front()) != std::string_view::npos) {
        plugin.election = std::string(1, line.front());
        line.remove_prefix(1);
    }
    line = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
    // The identifier and version end at the first ')' that closes the version.
    const std::size_t open = line.find('(');
    const std::size_t close = line.find(')', open == std::string_view::npos ? 0 : open);
    if (open == 0 || open == std::string_view::npos || close == std::string_view::npos)
        return std::nullopt;
    plugin.identifier = std::string(line.substr(0, open));
    if (plugin.identifier.find_first_of(" \t") != std::string::npos) return std::nullopt;
    plugin.version = std::string(line.substr(open + 1, close - open - 1));

    std::string_view rest = line.substr(close + 1);
    const auto fields = splitAtTabs(rest);
    if (fields.size() >= 4) {
        plugin.uuid = trimmed(fields[1]);
        plugin.timestamp = trimmed(fields[2]);
        plugin.path = trimmed(fields[3]);
    } else if (const std::size_t slash = rest.find(" /"); slash != std::string_view::npos) {
        // Older systems separate the columns with spaces: the path starts at " /".
        plugin.path = trimmed(rest.substr(slash + 1));
        const std::string head = trimmed(rest.substr(0, slash));
        const std::size_t space = head.find(' ');
        plugin.uuid = head.substr(0, space);
        if (space != std::string::npos) plugin.timestamp = trimmed(head.substr(space + 1));
    }
    return plugin;
}

std::string pluginElectionText(std::string_view election) {
    if (election == "+") return "enabled";
    if (election == "-") return "disabled";
    return std::string(election);
}

}  // namespace tarnwick::ArtifactScanner
