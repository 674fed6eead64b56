#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "ChildProcessTest.h"
#include "TempDir.h"
#include "core/system/PathUtilities.h"

namespace tarnwick {
namespace {

using namespace PathUtilities;
using testing::TempDir;

// A minimal simulated Mac: var and tmp are links into private, as on a Mac.
struct MiniMac {
    TempDir dir;
    Host host;

    MiniMac() {
        host.root = dir / "mac";
        host.home = dir.makeDir("mac/Users/alex");
        dir.makeDir("mac/private/var/folders/xy/abc/C");
        dir.makeDir("mac/private/var/folders/xy/abc/T");
        dir.makeDir("mac/private/tmp");
        dir.makeSymlink("mac/var", "private/var");
        dir.makeSymlink("mac/tmp", "private/tmp");
    }
    std::string operator/(const std::string& relative) const { return host.root + "/" + relative; }
};

struct stat linkStatusOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

std::int64_t allocated(const std::string& path) {
    return static_cast<std::int64_t>(linkStatusOf(path).st_blocks) * 512;
}

std::string writeBytes(const TempDir& dir, const std::string& relative, std::size_t count) {
    return dir.writeFile(relative, std::string(count, 'x'));
}

TEST(StandardizedPath, FollowsTheSingleRule) {
    MiniMac mac;
    const std::string home = mac.host.home;
    mac.dir.makeDir("mac/a/b");
    mac.dir.makeDir("mac/x/y");
    mac.dir.makeSymlink("mac/a/jump", "../x/y");

    struct Case {
        std::string input, expected;
    };
    const Case cases[] = {
        {"", ""},
        {"/", "/"},
        {"//", "/"},
        {"/..", "/"},
        {"~", home},
        {"~/", home},
        {"~/Library//Caches/./x/", home + "/Library/Caches/x"},
        {"~alex/Documents", home + "/Documents"},
        {"~nobody-such-user/x", "~nobody-such-user/x"},
        {mac / "private/var/folders/xy", mac / "var/folders/xy"},
        {mac / "private/tmp", mac / "tmp"},
        {mac / "private/var/not-there", mac / "private/var/not-there"},
        {mac / "private", mac / "private"},
        {mac / "private/var/folders/../folders/xy", mac / "var/folders/xy"},
        {mac / "a/b/../b/./", mac / "a/b"},
        // The link is resolved before its "..": jump -> x/y, so ".." is x.
        {mac / "a/jump/../y", mac / "x/y"},
        // Only links before a ".." are resolved.
        {mac / "a/jump/z", mac / "a/jump/z"},
        {"a/./b/../c/", "a/b/../c"},
        {"./", "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(standardizedPath(mac.host, c.input), c.expected) << "input: " << c.input;
        EXPECT_EQ(standardizedPath(mac.host, c.expected), c.expected)
            << "not stable: " << c.expected;
    }

    // "/private" is dropped before ".." is resolved, so the rest must exist as written.
    EXPECT_EQ(standardizedPath(mac.host, mac / "private/tmp/not-there/.."), mac / "private/tmp");

    // On the real system "/private" is only dropped where the shorter path exists.
    Host real{.root = "", .home = home};
    EXPECT_EQ(standardizedPath(real, "/private/tarnwick-none/x"), "/private/tarnwick-none/x");
    EXPECT_EQ(standardizedPath(real, "~/x"), home + "/x");
}

TEST(TypeTests, NeverFollowLinks) {
    TempDir dir;
    const std::string folder = dir.makeDir("folder");
    const std::string file = dir.writeFile("file", "data");
    const std::string linkToFolder = dir.makeSymlink("link-to-folder", folder);
    const std::string dangling = dir.makeSymlink("dangling", dir / "missing");

    struct Case {
        std::string path;
        bool directory, symlink;
    };
    const Case cases[] = {
        {folder, true, false},
        {file, false, false},
        {linkToFolder, false, true},
        {dangling, false, true},
        {dir / "missing", false, false},
        {"", false, false},
        {folder + std::string("\0/x", 3), false, false},  // the system would see only "folder"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isDirectory(c.path), c.directory) << c.path;
        EXPECT_EQ(isSymlink(c.path), c.symlink) << c.path;
    }
}

TEST(ResolvedPath, ReplacesEveryLinkAndKeepsMissingParts) {
    MiniMac mac;
    mac.dir.makeDir("mac/real/inner");
    mac.dir.makeSymlink("mac/hop1", "hop2");
    mac.dir.makeSymlink("mac/hop2", mac / "real");
    mac.dir.makeSymlink("mac/loop1", "loop2");
    mac.dir.makeSymlink("mac/loop2", "loop1");

    struct Case {
        std::string input, expected;
    };
    const Case cases[] = {
        {mac / "hop1/inner", mac / "real/inner"},
        {mac / "hop1/missing/deeper", mac / "real/missing/deeper"},
        // The link leads into private/var; the shorter form names the same folder.
        {mac / "var/folders/xy/abc/C/", mac / "var/folders/xy/abc/C"},
        {mac / "private/var/folders/xy", mac / "var/folders/xy"},
        {mac / "var/folders/missing", mac / "private/var/folders/missing"},
        {mac / "loop1/x", mac / "loop1/x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(resolvedPath(mac.host, c.input), c.expected) << c.input;
}

TEST(ReadSymlinkTarget, ReturnsTheStoredText) {
    TempDir dir;
    const std::string longTarget(600, 'n');
    EXPECT_EQ(readSymlinkTarget(dir.makeSymlink("relative", "../some/where")), "../some/where");
    EXPECT_EQ(readSymlinkTarget(dir.makeSymlink("long", longTarget)), longTarget);
    EXPECT_EQ(readSymlinkTarget(dir.writeFile("file")), std::nullopt);
    EXPECT_EQ(readSymlinkTarget(dir / "missing"), std::nullopt);
}

TEST(DiskSize, CountsAllocatedBlocksOfOneItem) {
    TempDir dir;
    const std::string big = writeBytes(dir, "big/data", 1 << 20);
    const std::string link = dir.makeSymlink("link-to-big", dir / "big");
    ::mkfifo((dir / "pipe").c_str(), 0644);
    const std::string sparse = dir.writeFile("sparse");
    ASSERT_EQ(::truncate(sparse.c_str(), 4096), 0);
    ASSERT_EQ(linkStatusOf(sparse).st_blocks, 0);

    EXPECT_EQ(diskSize(big), allocated(big));
    EXPECT_GE(diskSize(big), 1 << 20);
    // A link measures itself, never what it points to.
    const struct stat linkStatus = linkStatusOf(link);
    EXPECT_EQ(diskSize(link),
              linkStatus.st_blocks > 0 ? linkStatus.st_blocks * 512 : linkStatus.st_size);
    EXPECT_LT(diskSize(link), 4096);
    EXPECT_EQ(diskSize(sparse), 4096);
    EXPECT_EQ(diskSize(dir / "pipe"), 0);
    EXPECT_EQ(diskSize(dir / "missing"), 0);
    EXPECT_EQ(diskSize(""), 0);
    EXPECT_EQ(diskSize(dir / "big" + std::string("\0/x", 3)), 0);
}

TEST(DiskSize, WalksATreeCountingHardLinksOnceAndLinksAsThemselves) {
    TempDir dir;
    const std::string file = writeBytes(dir, "tree/a/data", 1 << 20);
    ASSERT_EQ(::link(file.c_str(), (dir / "tree/b-second-name").c_str()), 0);
    dir.makeSymlink("tree/link-to-outside", dir / "outside");
    writeBytes(dir, "outside/large", 4 << 20);
    const std::string sparse = dir.writeFile("tree/sparse");
    ASSERT_EQ(::truncate(sparse.c_str(), 4096), 0);
    ::mkfifo((dir / "tree/pipe").c_str(), 0644);

    const std::int64_t linkBlocks = allocated(dir / "tree/link-to-outside");
    EXPECT_EQ(diskSize(dir / "tree"), allocated(file) + 4096 + linkBlocks);
    EXPECT_EQ(diskSize(dir / "tree/"), diskSize(dir / "tree"));
}

TEST(DiskSize, StopsAfterMaxEntries) {
    TempDir dir;
    const std::string only = writeBytes(dir, "one/only", 5000);
    writeBytes(dir, "three/a", 5000);
    writeBytes(dir, "three/b", 9000);
    writeBytes(dir, "three/c", 20000);

    // The folder itself is the first entry.
    EXPECT_EQ(diskSize(dir / "one", 0), 0);
    EXPECT_EQ(diskSize(dir / "one", 1), 0);
    EXPECT_EQ(diskSize(dir / "one", 2), allocated(only));
    EXPECT_EQ(diskSize(dir / "one", -3), 0);

    const std::int64_t all = diskSize(dir / "three");
    EXPECT_EQ(diskSize(dir / "three", 100), all);
    const std::int64_t two = diskSize(dir / "three", 3);
    EXPECT_GT(two, 0);
    EXPECT_LT(two, all);
}

TEST(DiskSize, SkipsUnreadableFoldersAsAnOrdinaryUser) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    TempDir dir;
    const std::string visible = writeBytes(dir, "tree/visible", 8192);
    writeBytes(dir, "tree/locked/hidden", 1 << 20);
    dir.makeDir("tree/locked", 0700);
    const std::int64_t expected = allocated(visible);
    const std::string tree = dir / "tree";

    auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        const std::int64_t size = diskSize(tree);
        if (size != expected)
            return "size " + std::to_string(size) + ", expected " + std::to_string(expected);
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

TEST(DiskSize, StaysOnTheVolumeOfItsRootAndOutOfLoops) {
    TARNWICK_REQUIRE(testing::privateMountNamespaceUnavailable());
    TempDir dir;
    const std::string file = writeBytes(dir, "tree/file", 8192);
    const std::string mountPoint = dir.makeDir("tree/deeper/volume");
    const std::string loop = dir.makeDir("tree/deeper/loop");
    const std::int64_t expected = allocated(file);

    auto outcome = testing::runInPrivateMountNamespace([&]() -> std::string {
        if (auto error = testing::mountVolumeAndLoop(dir / "tree", mountPoint, loop);
            !error.empty())
            return error;

        const std::int64_t size = diskSize(dir / "tree");
        if (size != expected)
            return "size " + std::to_string(size) + ", expected " + std::to_string(expected);
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

TEST(ListDirectory, ListsEveryNameOrNothing) {
    TempDir dir;
    dir.writeFile("folder/.hidden");
    dir.writeFile("folder/visible");
    dir.makeDir("folder/sub");
    dir.makeSymlink("link-to-folder", dir / "folder");

    auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> expected{".hidden", "sub", "visible"};
    for (const std::string& path : {dir / "folder", dir / "link-to-folder"}) {
        auto listing = listDirectory(path);
        EXPECT_EQ(sorted(listing.entries), expected) << path;
        EXPECT_EQ(listing.warning, std::nullopt) << path;
    }
    for (const std::string& path : {dir / "folder/visible", dir / "missing", std::string()}) {
        auto listing = listDirectory(path);
        EXPECT_TRUE(listing.entries.empty()) << path;
        EXPECT_EQ(listing.warning, std::nullopt) << path;
    }
}

TEST(ListDirectory, WarnsWithTheSystemMessageWhenUnreadable) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    TempDir dir;
    dir.writeFile("locked/secret");
    const std::string locked = dir.makeDir("locked", 0700);

    auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        auto listing = listDirectory(locked);
        if (!listing.entries.empty()) return "entries listed from an unreadable folder";
        if (!listing.warning) return "no warning";
        const CoverageWarning expected{locked, std::strerror(EACCES)};
        if (!(*listing.warning == expected))
            return "warning " + listing.warning->path + ": " + listing.warning->reason;
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

TEST(DarwinUserFolders, AreResolvedAndStandardised) {
    MiniMac mac;
    mac.dir.makeSymlink("mac/cache-link", "var/folders/xy/abc/C");

    Host host = mac.host;
    EXPECT_EQ(darwinUserCacheDir(host), std::nullopt);
    EXPECT_EQ(darwinUserTempDir(host), std::nullopt);

    host.userCacheDir = mac / "cache-link/";
    host.userTempDir = mac / "private/var/folders/xy/abc/T";
    EXPECT_EQ(darwinUserCacheDir(host), mac / "var/folders/xy/abc/C");
    EXPECT_EQ(darwinUserTempDir(host), mac / "var/folders/xy/abc/T");

    host.userCacheDir = "";
    EXPECT_EQ(darwinUserCacheDir(host), std::nullopt);
}

using testing::setProtectedFileFlag;

std::optional<std::string> immutableFlagUnavailable(const std::string& probe) {
    if (auto error = setProtectedFileFlag(probe, true); !error.empty())
        return "cannot set the protected file flag here: " + error;
    setProtectedFileFlag(probe, false);
    return std::nullopt;
}

// Clears the flag again however the test ends, so that the folder can be removed.
struct ImmutableGuard {
    std::vector<std::string> paths;
    ~ImmutableGuard() {
        for (const auto& path : paths) setProtectedFileFlag(path, false);
    }
};

TEST(IsSIPProtected, SeesTheImmutableFlag) {
    TempDir dir;
    const std::string file = dir.writeFile("locked-file", "x");
    const std::string folder = dir.makeDir("locked-folder");
    TARNWICK_REQUIRE(immutableFlagUnavailable(file));
    const std::string link = dir.makeSymlink("link-to-locked", file);

    EXPECT_FALSE(isSIPProtected(file));
    ImmutableGuard guard{{file, folder}};
    ASSERT_EQ(setProtectedFileFlag(file, true), "");
    ASSERT_EQ(setProtectedFileFlag(folder, true), "");
    EXPECT_TRUE(isSIPProtected(file));
    EXPECT_TRUE(isSIPProtected(folder));
    EXPECT_FALSE(isSIPProtected(link));  // the link itself carries no flag
}

TEST(IsSIPProtected, SeesTheRootlessAttributeEvenEmpty) {
    TempDir dir;
    const std::string file = dir.writeFile("marked", "x");
    const std::string plain = dir.writeFile("plain", "x");
    const std::string link = dir.makeSymlink("link-to-marked", file);
    const std::string dangling = dir.makeSymlink("dangling", dir / "missing");
    if (auto error = testing::markRootless(file); !error.empty())
        GTEST_SKIP() << "cannot set the rootless attribute here: " << error;

    EXPECT_TRUE(isSIPProtected(file));
    EXPECT_FALSE(isSIPProtected(plain));
    EXPECT_FALSE(isSIPProtected(link));
    EXPECT_FALSE(isSIPProtected(dangling));
    EXPECT_FALSE(isSIPProtected(dir / "missing"));
}

}  // namespace
}  // namespace tarnwick
