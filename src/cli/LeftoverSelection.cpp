#include "cli/LeftoverSelection.h"

#include <set>

#include "cli/PathArguments.h"
#include "core/system/PathUtilities.h"
#include "core/text/TextUtilities.h"
#include "core/text/UnicodeText.h"

namespace tarnwick::cli {
namespace {

// The groups a name selects whole: by identifier, else by display name.
std::vector<const OrphanGroup*> groupsNamed(const OrphanScanResult& result,
                                            const std::string& name) {
    const std::string wanted = text::lowercased(name);
    std::vector<const OrphanGroup*> byIdentifier, byDisplayName;
    for (const auto& group : result.groups) {
        if (text::lowercased(group.identifier) == wanted) byIdentifier.push_back(&group);
        // "Quarrybyte (Notes)" is also "Quarrybyte", the vendor alone.
        const std::string shown = text::lowercased(group.displayName);
        const std::string vendor = shown.substr(0, shown.find(" ("));
        if (shown == wanted || vendor == wanted) byDisplayName.push_back(&group);
    }
    if (!byIdentifier.empty()) return byIdentifier;
    if (byDisplayName.size() > 1) {
        std::string list;
        for (const OrphanGroup* group : byDisplayName)
            list +=
                (list.empty() ? "" : ", ") + group->displayName + " [" + group->identifier + "]";
        throw UsageError("clean: '" + name + "' names " + std::to_string(byDisplayName.size()) +
                         " groups: " + list + "; name the one you mean by its identifier");
    }
    return byDisplayName;
}

// The on-disk path a name stands for, when it is a path at all.
std::optional<std::string> pathNamed(CommandContext& context, const std::string& name) {
    if (!name.starts_with("/") && !name.starts_with("~")) return std::nullopt;
    return PathUtilities::standardizedPath(context.host(), resolvePathArgument(context, name));
}

bool itemNamed(const Host& host, const OrphanItem& item, const std::string& name,
               const std::optional<std::string>& path) {
    if (item.path == name || item.labelForDisplay(host) == name) return true;
    return path && item.kind == OrphanItemKind::file &&
           PathUtilities::standardizedPath(host, item.path) == *path;
}

}  // namespace

std::vector<OrphanItem> selectLeftovers(CommandContext& context, const OrphanScanResult& result,
                                        const std::vector<std::string>& names) {
    const Host& host = context.host();
    std::vector<OrphanItem> selected;
    std::set<std::string> taken;
    auto take = [&](const OrphanItem& item) {
        if (!taken.insert(item.path).second) return;
        selected.push_back(item);
        selected.back().selected = true;
    };
    for (const std::string& name : names) {
        const auto groups = groupsNamed(result, name);
        for (const OrphanGroup* group : groups)
            for (const auto& item : group->items) take(item);
        if (!groups.empty()) continue;

        const auto path = pathNamed(context, name);
        bool found = false;
        for (const auto& group : result.groups)
            for (const auto& item : group.items)
                if (itemNamed(host, item, name, path)) {
                    found = true;
                    take(item);
                }
        if (!found)
            throw UsageError("clean: the scan found no leftover group or item named '" + name +
                             "'; run 'tarnwick-cli scan' to see them");
    }
    return selected;
}

}  // namespace tarnwick::cli
