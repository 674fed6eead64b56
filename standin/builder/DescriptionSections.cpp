#include "standin/builder/DescriptionSections.h"

#include <array>
#include <memory>

#include "standin/builder/Bundles.h"
#include "standin/builder/LaunchJobs.h"
#include "standin/builder/Receipts.h"
#include "standin/builder/Registrations.h"
#include "standin/builder/TreeEntries.h"

namespace tarnwick::standin {

namespace {

template <const std::string_view& key>
BuildStep parseTreeEntries(const nlohmann::json& value, const std::string& pointer,
                           const MacPaths& paths) {
    auto entries = std::make_shared<TreeEntries>();
    const PathResolver resolve = [&paths](std::string_view path, const std::string& at) {
        return paths.rootRelative(path, at);
    };
    entries->parse(key, value, pointer, resolve, paths);
    return [entries](BuildContext& context) { entries->build(context); };
}

constexpr std::string_view kDirectories = "directories";
constexpr std::string_view kFiles = "files";
constexpr std::string_view kPropertyLists = "propertyLists";
constexpr std::string_view kHardLinks = "hardLinks";
constexpr std::string_view kSymlinks = "symlinks";

}  // namespace

std::span<const DescriptionSection> descriptionSections() {
    // Bundles come first so that free-form entries can add to them; links
    // come last so that nothing is ever written through one of them. The
    // system's registrations come between: receipts list what the bundles
    // hold, and free-form entries may still replace a state file (a test's
    // damaged receipt or registry).
    static const std::array<DescriptionSection, 13> sections{{
        {"apps", parseApps},
        {"launchJobs", parseLaunchJobs},
        {"containers", parseContainers},
        {"systemExtensions", parseSystemExtensions},
        {"plugIns", parsePlugIns},
        {"backgroundItems", parseBackgroundItems},
        {"profiles", parseProfiles},
        {"receipts", parseReceipts},
        {kDirectories, parseTreeEntries<kDirectories>},
        {kFiles, parseTreeEntries<kFiles>},
        {kPropertyLists, parseTreeEntries<kPropertyLists>},
        {kHardLinks, parseTreeEntries<kHardLinks>},
        {kSymlinks, parseTreeEntries<kSymlinks>},
    }};
    return sections;
}

}  // namespace tarnwick::standin
