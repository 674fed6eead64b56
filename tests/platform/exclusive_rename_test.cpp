// Renames that must not replace what lies at the destination, on a real volume
// that cannot promise that.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ChildProcessTest.h"
#include "TempDir.h"
#include "platform/NoFollowFolders.h"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using testing::TempDir;

// The volume's answer is ENOTSUP, as on macOS's exFAT and SMB volumes, and
// nothing moved; a folder moved into itself stays the kernel's EINVAL.
TEST(RenameWithoutReplacing, AVolumeWithoutItAnswersNotSupportedAndMovesNothing) {
    TARNWICK_REQUIRE(testing::privateMountNamespaceUnavailable());
    TempDir dir;
    const std::string volume = dir.makeDir("volume");
    auto outcome = testing::runInPrivateMountNamespace([&]() -> std::string {
        if (auto error = testing::mountVolumeWithoutExclusiveRenames(volume); !error.empty())
            return error;
        std::string failure;
        const int top = ::open(volume.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (::mkdir((volume + "/Tool.app").c_str(), 0755) != 0 ||
            ::mkdir((volume + "/Trash").c_str(), 0755) != 0 ||
            ::mkdir((volume + "/Tool.app/Inner").c_str(), 0755) != 0) {
            failure = std::string("mkdir: ") + std::strerror(errno);
        } else {
            const int trash =
                ::open((volume + "/Trash").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int inner =
                ::open((volume + "/Tool.app/Inner").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int moved = platform::renameWithoutReplacing(top, "Tool.app", trash, "Tool.app");
            const int intoItself = platform::renameWithoutReplacing(top, "Tool.app", inner, "x");
            if (moved != ENOTSUP)
                failure = "the move answered " + std::string(std::strerror(moved));
            else if (intoItself != EINVAL)
                failure = "a move into itself answered " + std::string(std::strerror(intoItself));
            else if (!fs::is_directory(volume + "/Tool.app") ||
                     fs::exists(volume + "/Trash/Tool.app"))
                failure = "the item moved";
            // The volume does rename, only never without replacing.
            else if (::renameat(top, "Tool.app", top, "Renamed.app") != 0)
                failure = std::string("a plain rename failed too: ") + std::strerror(errno);
            ::close(trash);
            ::close(inner);
        }
        ::close(top);
        if (auto error = testing::releaseVolumeWithoutExclusiveRenames(volume);
            failure.empty() && !error.empty())
            failure = error;
        return failure;
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

}  // namespace
}  // namespace tarnwick
