#include <gtest/gtest.h>

#include "BuiltMac.h"
#include "CliRun.h"
#include "TreeSnapshot.h"

namespace tarnwick {
namespace {

using nlohmann::json;

TEST(CliClean, DryRunChangesNothingAndARealCleanRemovesTheGroup) {
    const testing::BuiltMac mac(json{
        {"files", {{{"path", "~/Library/Application Support/com.driftwave.notes/notes.db"}, {"content", "notes"}}}},
        {"propertyLists",
         {{{"path", "~/Library/Preferences/com.driftwave.notes.plist"}, {"value", {{"Theme", "dark"}}}}}}});
    ASSERT_NE(testing::runCli({"--root", mac.root(), "scan"}).out.find("com.driftwave"), std::string::npos);

    EXPECT_EQ(testing::runCli({"--root", mac.root(), "clean"}).exitCode, 2);
    const auto tree = testing::TreeSnapshot::take(mac.root());
    const auto dry = testing::runCli({"--root", mac.root(), "clean", "--dry-run", "com.driftwave"});
    EXPECT_EQ(dry.exitCode, 0) << dry.out << dry.err;
    EXPECT_EQ(testing::TreeSnapshot::differences(tree, testing::TreeSnapshot::take(mac.root())), "");

    const auto real = testing::runCli({"--root", mac.root(), "clean", "--yes", "com.driftwave"});
    EXPECT_EQ(real.exitCode, 0) << real.out << real.err;
    EXPECT_EQ(testing::runCli({"--root", mac.root(), "scan"}).out.find("com.driftwave"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
