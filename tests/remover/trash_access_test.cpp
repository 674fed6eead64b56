// The Trash is opened for searching only: macOS refuses listing ~/.Trash to a
// process without Full Disk Access, and a volume's shared .Trashes (mode 1333)
// cannot be read by the users who move into it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "BuiltMac.h"
#include "ChildProcessTest.h"
#include "RemoverTestSupport.h"
#include "TreeSnapshot.h"
#include "core/remover/SafetyRemover.h"

namespace tarnwick {
namespace {

using namespace SafetyRemover;
using testing::BuiltMac;
using testing::relativeTo;
using testing::TreeSnapshot;

const nlohmann::json kMac = {
    {"files",
     {{{"path", "~/Library/Caches/com.vendor.app/Cache.db"}, {"content", "cache"}},
      {{"path", "~/.Trash/older.txt"}, {"content", "older"}}}}};

TEST(TrashAccess, AnUnlistableTrashStillTakesTheItem) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    BuiltMac mac(kMac);
    testing::changeOwnerTree(mac.host().home, testing::kNobodyUid, testing::kNobodyGid);
    const std::string trash = mac.host().homePath(".Trash");
    ASSERT_EQ(::chmod(trash.c_str(), 0300), 0);  // write and search, never read
    const std::string cache = mac.host().homePath("Library/Caches/com.vendor.app");
    const auto before = TreeSnapshot::take(mac.root());

    const auto outcome = testing::moveToTrashAsUnprivilegedUser(mac.host(), cache);
    EXPECT_TRUE(outcome.passed) << outcome.message;
    EXPECT_EQ(TreeSnapshot::differences(
                  before.withMoved(relativeTo(mac, cache), "Users/alex/.Trash/com.vendor.app"),
                  TreeSnapshot::take(mac.root())),
              "");
}

TEST(TrashAccess, ATrashThatCannotBeReachedSaysWhatToGrant) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    BuiltMac mac(kMac);
    // The item lies outside the home on the home's volume, so its Trash is the home's; the
    // home cannot be searched, as a Trash behind a privacy refusal cannot.
    const std::string item = mac.path("/Applications/Tool.txt");
    testing::writeText(item, "tool");
    testing::changeOwnerTree(mac.path("/Applications"), testing::kNobodyUid, testing::kNobodyGid);
    testing::changeOwnerTree(mac.host().home, testing::kNobodyUid, testing::kNobodyGid);
    struct stat home {};
    ASSERT_EQ(::stat(mac.host().home.c_str(), &home), 0);
    const auto before = TreeSnapshot::take(mac.root());
    ASSERT_EQ(::chmod(mac.host().home.c_str(), 0600), 0);

    auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        const auto line = moveToTrash(mac.host(), item, false);
        if (line.succeeded) return "moved although the Trash cannot be reached";
        if (line.detail.find("may not open the Trash folder") == std::string::npos ||
            line.detail.find("Full Disk Access") == std::string::npos)
            return "unclear refusal: " + line.detail;
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
    ::chmod(mac.host().home.c_str(), home.st_mode & 07777);
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

}  // namespace
}  // namespace tarnwick
