#include "RemovalHistory.h"

#include <gtest/gtest.h>

namespace tarnwick::testing {

std::string historyFolderOf(const std::string& homeRelative) {
    return homeRelative + "/Library/Application Support/Tarnwick/History";
}

TreeSnapshot withHistoryFrom(const TreeSnapshot& expected, const TreeSnapshot& actual,
                             const std::string& homeRelative, std::size_t entries) {
    const std::string support = homeRelative + "/Library/Application Support";
    const std::string history = historyFolderOf(homeRelative);
    TreeSnapshot result = expected;
    for (const std::string& folder : {support, support + "/Tarnwick", history})
        if (!result.contains(folder) && actual.contains(folder))
            result = result.withEntry(folder, actual.at(folder));
    std::size_t found = 0;
    for (const auto& [path, entry] : actual.entries()) {
        if (!path.starts_with(history + "/") || !path.ends_with(".json") ||
            entry.kind != TreeEntry::Kind::file ||
            path.find('/', history.size() + 1) != std::string::npos)
            continue;
        if (expected.contains(path)) continue;
        result = result.withEntry(path, entry);
        ++found;
    }
    EXPECT_EQ(found, entries) << "new history files in " << history;
    return result;
}

}  // namespace tarnwick::testing
