// The stand-in for macOS's `sfltool`: dumps the Background Task Management
// items of the simulated Mac (state::kBackgroundItems).
//   sfltool dumpbtm            (root only, as on a Mac)
#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>

#include "standin/common/SimulatedState.h"
#include "standin/common/StableUuid.h"
#include "standin/tools/ToolContext.h"
#include "standin/tools/ToolSupport.h"

namespace tarnwick::standin {

namespace {

constexpr int kUsage = 64;

int usage(ToolContext& context) {
    context.err << "Usage: sfltool <command> [options]\n"
                   "  dumpbtm     Print the contents of the Background Task Management database\n"
                   "  resetbtm    Reset the Background Task Management database\n";
    return kUsage;
}

std::string percentEncodedPath(std::string_view path) {
    static constexpr std::string_view kKept = "-._~/!$&'()*+,;=:@";
    std::string encoded;
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            kKept.find(static_cast<char>(c)) != std::string_view::npos) {
            encoded += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            encoded += escaped;
        }
    }
    return encoded;
}

std::string disposition(plist_t item) {
    plist_t flags = plist_dict_get_item(item, "disposition");
    const auto flag = [&](const char* key) { return booleanMember(flags, key).value_or(true); };
    const bool enabled = flag("enabled"), allowed = flag("allowed"), visible = flag("visible"),
               notified = flag("notified");
    const unsigned bits =
        (enabled ? 0x1u : 0) | (allowed ? 0x2u : 0) | (visible ? 0 : 0x4u) | (notified ? 0x8u : 0);
    char code[16];
    std::snprintf(code, sizeof code, "(0x%x)", bits);
    return std::string("[") + (enabled ? "enabled" : "disabled") + ", " +
           (allowed ? "allowed" : "disallowed") + ", " + (visible ? "visible" : "invisible") +
           ", " + (notified ? "notified" : "not notified") + "] " + code;
}

void printItem(std::ostream& out, plist_t item, std::size_t number) {
    const auto field = [&](std::string_view key, const std::string& value) {
        out << std::string(21 - std::min<std::size_t>(21, key.size()), ' ') << key << ": "
            << oneLine(value) << '\n';
    };
    const auto optional = [&](std::string_view key, const char* member) {
        if (auto value = stringMember(item, member)) field(key, *value);
    };
    out << " #" << number << ":\n";
    optional("UUID", "uuid");
    optional("Name", "name");
    optional("Developer Name", "developerName");
    optional("Team Identifier", "teamIdentifier");
    char type[48];
    std::snprintf(type, sizeof type, " (0x%llx)",
                  static_cast<unsigned long long>(integerMember(item, "typeCode").value_or(0)));
    field("Type", stringMember(item, "type").value_or("unknown") + type);
    field("Disposition", disposition(item));
    optional("Identifier", "identifier");
    if (auto path = stringMember(item, "path"))
        field("URL", "file://" + percentEncodedPath(*path));
    else
        optional("URL", "relativeURL");
    optional("Executable Path", "executablePath");
    optional("Bundle Identifier", "bundleIdentifier");
    optional("Parent Identifier", "parentIdentifier");
    const auto associated = stringArrayMember(item, "associatedBundleIdentifiers");
    if (!associated.empty()) {
        std::string list;
        for (const auto& id : associated) list += (list.empty() ? "" : ", ") + id;
        field("Assoc. Bundle IDs", "[" + list + "]");
    }
    const auto embedded = stringArrayMember(item, "embeddedItems");
    if (!embedded.empty()) {
        out << "  Embedded Item Identifiers:\n";
        for (std::size_t i = 0; i < embedded.size(); ++i)
            out << "    #" << i + 1 << ": " << oneLine(embedded[i]) << '\n';
    }
    out << '\n';
}

}  // namespace

int runSfltool(ToolContext& context, const Arguments& arguments) {
    if (arguments.size() != 1 || (arguments[0] != "dumpbtm" && arguments[0] != "resetbtm"))
        return usage(context);
    if (!runsAsRoot()) {
        context.err << "sfltool: " << arguments[0] << " must be run as root\n";
        return 1;
    }
    if (arguments[0] == "resetbtm") {
        context.err << "sfltool: resetbtm is not simulated; the background items stay as built\n";
        return 1;
    }

    PlistHandle store = readStateDictionary(context.host, state::kBackgroundItems);
    std::map<std::int64_t, std::vector<plist_t>> byUser;
    for (plist_t item : dictionaryItems(store.get(), "items"))
        byUser[integerMember(item, "uid").value_or(state::kMacUserId)].push_back(item);
    // A Mac always has the records of its user, even without items.
    byUser.try_emplace(state::kMacUserId);

    std::ostream& out = context.out;
    for (const auto& [uid, items] : byUser) {
        const auto shownUid = static_cast<int>(static_cast<std::int32_t>(uid));
        out << "========================\n"
            << " Records for UID " << shownUid << " : "
            << stableUuid("uid " + std::to_string(shownUid)) << '\n'
            << "========================\n\n"
            << " ServiceManagement migrated: true\n"
            << " SharedFileList migrated: true\n\n"
            << " Items:\n\n";
        for (std::size_t i = 0; i < items.size(); ++i) printItem(out, items[i], i + 1);
    }
    return 0;
}

}  // namespace tarnwick::standin
