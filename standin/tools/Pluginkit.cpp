// The stand-in for macOS's `pluginkit`: the PlugInKit registrations of the
// simulated Mac (state::kPlugInRegistry).
//   pluginkit -m [-ADv…] [-p protocol] [-i identifier]
//   pluginkit -e use|ignore|default [-p protocol] [-i identifier]
#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "standin/common/SimulatedState.h"
#include "standin/tools/ToolContext.h"
#include "standin/tools/ToolSupport.h"

namespace tarnwick::standin {

namespace {

constexpr int kUsage = 64;

struct Request {
    bool match = false;
    std::optional<std::string> election;
    bool allVersions = false;
    bool duplicates = false;
    int verbosity = 0;
    std::optional<std::string> identifier;
    std::optional<std::string> protocol;
};

struct PlugIn {
    plist_t node = nullptr;
    std::string identifier, version, path, protocol, election, uuid, parent;
    std::int64_t timestamp = 0;
};

int usage(ToolContext& context) {
    context.err << "usage:\tpluginkit -m [-ADv] [-p protocol] [-i identifier] [key=value] [...]\n"
                   "\tpluginkit [-ar] [-v] [file ...]\n"
                   "\tpluginkit -e election [-p protocol] [-i identifier] [key=value] [...]\n";
    return kUsage;
}

std::optional<Request> parse(const Arguments& arguments) {
    Request request;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (argument == "--match") {
            request.match = true;
        } else if (argument == "--all-versions") {
            request.allVersions = true;
        } else if (argument == "--duplicates") {
            request.duplicates = true;
        } else if (argument == "--identifier" || argument == "-i") {
            if (!(request.identifier = value())) return std::nullopt;
        } else if (argument == "--protocol" || argument == "-p") {
            if (!(request.protocol = value())) return std::nullopt;
        } else if (argument == "-e") {
            if (!(request.election = value())) return std::nullopt;
        } else if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-') {
            for (char flag : argument.substr(1)) {
                if (flag == 'm')
                    request.match = true;
                else if (flag == 'A')
                    request.allVersions = true;
                else if (flag == 'D')
                    request.duplicates = true;
                else if (flag == 'v')
                    ++request.verbosity;
                else
                    return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    if (request.match == request.election.has_value()) return std::nullopt;
    if (request.election && *request.election != "use" && *request.election != "ignore" &&
        *request.election != "default")
        return std::nullopt;
    return request;
}

// Dotted versions compare by their numeric parts, then as text.
bool olderVersion(const std::string& a, const std::string& b) {
    std::istringstream left(a), right(b);
    std::string x, y;
    while (true) {
        const bool moreLeft = static_cast<bool>(std::getline(left, x, '.'));
        const bool moreRight = static_cast<bool>(std::getline(right, y, '.'));
        if (!moreLeft || !moreRight) return !moreLeft && moreRight;
        const bool numeric = !x.empty() && !y.empty() && x.size() < 10 && y.size() < 10 &&
                             x.find_first_not_of("0123456789") == std::string::npos &&
                             y.find_first_not_of("0123456789") == std::string::npos;
        if (numeric ? std::stoul(x) != std::stoul(y) : x != y)
            return numeric ? std::stoul(x) < std::stoul(y) : x < y;
    }
}

char electionMark(const std::string& election) {
    if (election == "use") return '+';
    if (election == "ignore") return '-';
    if (election == "debug") return '!';
    if (election == "superseded") return '=';
    return ' ';
}

std::vector<PlugIn> registrations(plist_t registry) {
    std::vector<PlugIn> plugins;
    for (plist_t node : dictionaryItems(registry, "plugins")) {
        PlugIn plugin;
        plugin.node = node;
        plugin.identifier = stringMember(node, "identifier").value_or("");
        if (plugin.identifier.empty()) continue;
        plugin.version = stringMember(node, "version").value_or("");
        plugin.path = stringMember(node, "path").value_or("");
        plugin.protocol = stringMember(node, "protocol").value_or("");
        plugin.election = stringMember(node, "election").value_or("default");
        plugin.uuid = stringMember(node, "uuid").value_or("");
        plugin.parent = stringMember(node, "parentBundle").value_or("");
        plugin.timestamp = dateMember(node, "timestamp").value_or(0);
        plugins.push_back(std::move(plugin));
    }
    return plugins;
}

// The registrations a match finds: by default one instance of the highest
// version of each plug-in; -A keeps every version, -D every copy.
std::vector<const PlugIn*> matching(const std::vector<PlugIn>& plugins, const Request& request) {
    std::vector<const PlugIn*> found;
    std::map<std::string, std::string> highest;
    for (const auto& plugin : plugins) {
        if ((request.identifier && plugin.identifier != *request.identifier) ||
            (request.protocol && plugin.protocol != *request.protocol))
            continue;
        auto [it, added] = highest.emplace(plugin.identifier, plugin.version);
        if (!added && olderVersion(it->second, plugin.version)) it->second = plugin.version;
        found.push_back(&plugin);
    }
    std::vector<const PlugIn*> shown;
    std::set<std::pair<std::string, std::string>> instances;
    for (const PlugIn* plugin : found) {
        if (!request.allVersions && plugin->version != highest[plugin->identifier]) continue;
        if (!instances.emplace(plugin->identifier, plugin->version).second && !request.duplicates)
            continue;
        shown.push_back(plugin);
    }
    return shown;
}

void printMatch(ToolContext& context, const PlugIn& plugin, int verbosity) {
    std::ostream& out = context.out;
    out << electionMark(plugin.election) << "    " << oneLine(plugin.identifier) << '('
        << oneLine(plugin.version) << ')';
    if (verbosity == 1) {
        out << '\t' << oneLine(plugin.uuid) << '\t' << utcTimestamp(plugin.timestamp) << '\t'
            << oneLine(plugin.path) << '\n';
        return;
    }
    out << '\n';
    if (verbosity < 2) return;
    const auto field = [&](std::string_view key, const std::string& value) {
        out << '\t' << std::string(16 - std::min<std::size_t>(16, key.size()), ' ') << key << " = "
            << oneLine(value) << '\n';
    };
    field("Path", plugin.path);
    field("UUID", plugin.uuid);
    field("Timestamp", utcTimestamp(plugin.timestamp));
    field("SDK", plugin.protocol);
    field("Parent Bundle", plugin.parent);
}

}  // namespace

int runPluginkit(ToolContext& context, const Arguments& arguments) {
    auto request = parse(arguments);
    if (!request) return usage(context);

    PlistHandle registry = readStateDictionary(context.host, state::kPlugInRegistry);
    const std::vector<PlugIn> plugins = registrations(registry.get());

    if (request->election) {
        // An election applies to every registration of the matching plug-ins.
        std::set<std::string> identifiers;
        Request all = *request;
        all.allVersions = all.duplicates = true;
        for (const PlugIn* plugin : matching(plugins, all)) identifiers.insert(plugin->identifier);
        if (identifiers.empty()) return 0;
        for (const auto& plugin : plugins)
            if (identifiers.count(plugin.identifier))
                plist_dict_set_item(plugin.node, "election",
                                    plist_new_string(request->election->c_str()));
        if (!writeStateFile(context.host, state::kPlugInRegistry,
                            serializePlist(registry.get(), PlistFormat::xml))) {
            context.err << "pluginkit: could not record the election\n";
            return 1;
        }
        return 0;
    }

    const auto shown = matching(plugins, *request);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (request->verbosity >= 2 && i > 0) context.out << '\n';
        printMatch(context, *shown[i], request->verbosity);
    }
    if (request->verbosity >= 2)
        context.out << " (" << shown.size() << (shown.size() == 1 ? " plug-in)\n" : " plug-ins)\n");
    return 0;
}

}  // namespace tarnwick::standin
