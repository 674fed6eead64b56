// The raw value of every case of every enumeration, in declaration order: the
// window and the JSON output show these texts, so each is pinned here.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/records/OrphanRecords.h"
#include "core/records/UninstallRecords.h"

namespace tarnwick {
namespace {

// The raw values of all cases of E in declaration order, each checked to come
// back from its raw value.
template <typename E>
std::vector<std::string> rawValuesOf() {
    std::vector<std::string> values;
    for (E c : allCases<E>()) {
        values.emplace_back(rawValue(c));
        EXPECT_EQ(fromRawValue<E>(rawValue(c)), c) << rawValue(c);
    }
    return values;
}

TEST(RawValues, EveryCaseOfEveryEnumeration) {
    using V = std::vector<std::string>;
    struct Row {
        const char* enumeration;
        V actual;
        V expected;
    };
    const Row table[] = {
        {"ComponentKind",
         rawValuesOf<ComponentKind>(),
         {"Host App", "Nested App", "App Extension", "XPC Service", "System Extension",
          "Kernel Extension"}},
        {"BlockerKind",
         rawValuesOf<BlockerKind>(),
         {"Apple System App", "Invalid App Path", "Built-in Uninstaller", "System Extension",
          "Kernel Extension", "File Provider Extension", "Network Extension",
          "System LaunchAgent / LaunchDaemon", "Active Registered System Extension",
          "MDM Configuration Profile"}},
        {"ArtifactCategory",
         rawValuesOf<ArtifactCategory>(),
         {"App Bundle", "User LaunchAgent", "User Library Data", "App Container", "CLI Symlink",
          "Shared Group Container", "System /Library (Manual)", "System Launch Item (Blocker)"}},
        {"SafetyTier", rawValuesOf<SafetyTier>(), {"standard", "sharedReview", "manualSystem"}},
        {"OrphanItemKind",
         rawValuesOf<OrphanItemKind>(),
         {"File / Folder", "Package Receipt", "Keychain Password", "Keychain Internet",
          "Keychain Certificate", "LaunchServices Handlers", "LaunchServices Cache"}},
        // Saved removal reports hold these; a renamed case would strand them.
        {"TrashedItemType", rawValuesOf<TrashedItemType>(), {"file", "folder", "symlink", "other"}},
    };
    for (const auto& row : table) EXPECT_EQ(row.actual, row.expected) << row.enumeration;
}

// Only the raw value itself reads back: not the case's name, nor another spelling.
TEST(RawValues, CaseNamesAndOtherSpellingsReadAsNothing) {
    EXPECT_EQ(fromRawValue<ArtifactCategory>("appBundle"), std::nullopt);
    EXPECT_EQ(fromRawValue<ComponentKind>("host app"), std::nullopt);
    EXPECT_EQ(fromRawValue<BlockerKind>("systemLaunchItem"), std::nullopt);
    EXPECT_EQ(fromRawValue<SafetyTier>("Standard"), std::nullopt);
    EXPECT_EQ(fromRawValue<TrashedItemType>("Folder"), std::nullopt);
    EXPECT_EQ(fromRawValue<OrphanItemKind>(""), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
