#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <variant>

#include "ChildProcessTest.h"
#include "SafetyMac.h"
#include "TempDir.h"
#include "core/system/PathSafety.h"

namespace tarnwick {
namespace {

using namespace PathSafety;
using testing::kOK;
using testing::refused;
using testing::SafetyMac;
using testing::TempDir;

// Formats a mismatch for checks that run in a child process.
std::string mismatch(const ValidationResult& got, const ValidationResult& expected) {
    if (got == expected) return {};
    return "got {" + std::to_string(got.isSafe) + ", " + got.reason + "}, expected {" +
           std::to_string(expected.isSafe) + ", " + expected.reason + "}";
}

TEST(ValidateForDeletion, AppliesTheRulesInOrder) {
    SafetyMac m;
    m.dir.writeFile("mac/Users/alex/Library/Caches/com.vendor.app/cache.db", "x");
    m.dir.makeSymlink("mac/Users/alex/Library/Caches/com.vendor.dangling", m.mac("gone"));
    m.dir.makeDir("mac/Users/alex/Library/Caches/com.vendor.real/item");
    m.dir.makeSymlink("mac/Users/alex/Library/Caches/com.vendor.linked", "com.vendor.real");
    m.dir.writeFile("mac/Users/alex/Library/Preferences/com.apple.finder.plist");
    m.dir.makeDir("mac/var/folders/xy/abc/C/com.apple.WebKit.WebContent+com.vendor.browser/inner");
    m.dir.makeDir(
        "mac/var/folders/xy/abc/C/com.vendor.browser/"
        "com.apple.WebKit.WebContent+com.vendor.browser");
    m.dir.makeDir("mac/var/folders/xy/abc/C/com.apple.WebKit.Networking+com.apple.Safari");

    const std::string caches = m.home("Library/Caches");
    // The system would see only the home folder before the NUL.
    const std::string withNul = m.host.home + std::string("\0/Library", 9);
    struct Case {
        std::string path;
        ValidationResult expected;
    };
    const Case cases[] = {
        {"", refused("Refusing empty or root path")},
        {"/", refused("Refusing empty or root path")},
        {m.host.root, refused("Refusing empty or root path")},
        {m.mac("Users/..") + "/", refused("Refusing empty or root path")},
        {m.mac("Applications/"),
         refused("Refusing protected directory root: " + m.mac("Applications"))},
        {"~/Library/Caches", refused("Refusing protected directory root: " + caches)},
        {"~", refused("Refusing protected directory root: " + m.host.home)},
        {m.mac("private/var/folders"),
         refused("Refusing protected directory root: " + m.mac("var/folders"))},
        {m.mac("private/tmp"), refused("Refusing protected directory root: " + m.mac("tmp"))},
        {m.host.userCacheDir.value(),
         refused("Refusing protected directory root: " + m.cacheDir())},
        {m.mac("Library/LaunchDaemons"),
         refused("Refusing protected directory root: " + m.mac("Library/LaunchDaemons"))},
        {"~/Library/Preferences/com.apple.finder.plist",
         refused("Refusing Apple system domain: com.apple.finder.plist")},
        {"~/Library/Group Containers/group.com.apple.notes",
         refused("Refusing Apple system domain: group.com.apple.notes")},
        {"~/Library/Caches/COM.APPLE.Thing",
         refused("Refusing Apple system domain: COM.APPLE.Thing")},
        {m.cache("com.apple.WebKit.WebContent+com.vendor.browser"), kOK},
        {m.cache("com.vendor.browser/com.apple.WebKit.WebContent+com.vendor.browser"),
         refused("Refusing Apple system domain: com.apple.WebKit.WebContent+com.vendor.browser")},
        {m.cache("com.apple.WebKit.Networking+com.apple.Safari"),
         refused("Refusing Apple system domain: com.apple.WebKit.Networking+com.apple.Safari")},
        {"~/Library/Containers/com.vendor.app/Data/Library/Mobile Documents/x",
         refused("Refusing cloud-sync store path: " +
                 m.home("Library/Containers/com.vendor.app/Data/Library/Mobile Documents/x"))},
        {"~/Library/CloudStorage",
         refused("Refusing cloud-sync store path: " + m.home("Library/CloudStorage"))},
        {"~/Library/Caches/com.vendor.missing",
         refused("Path does not exist: " + caches + "/com.vendor.missing")},
        {withNul, refused("Path does not exist: " + withNul)},
        {"~/Library/Caches/com.vendor.app", kOK},
        {"~/Library/Caches/com.vendor.app/./cache.db", kOK},
        {"~/Library/Caches/com.vendor.dangling", kOK},  // the link itself exists
        {"~/Library/Caches/com.vendor.linked", kOK},    // the link goes, not its target
        {"~/Library/Caches/com.vendor.linked/item",
         refused("Safety stop: parent directory is a symlink (" + caches + "/com.vendor.linked)")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validateForDeletion(m.host, c.path, false), c.expected) << "path: " << c.path;
}

TEST(ValidateForDeletion, RefusesTheRealRootForEveryHost) {
    SafetyMac m;
    EXPECT_EQ(validateForDeletion(m.host, "/", true), refused("Refusing empty or root path"));
    EXPECT_EQ(validateForDeletion(realHost(), "//.", true), refused("Refusing empty or root path"));
    EXPECT_EQ(validateForDeletion(realHost(), "~", true),
              refused("Refusing protected directory root: " + realHost().home));
}

TEST(ProtectedRoots, StayInsideTheSimulatedMacApartFromTheRealRoot) {
    SafetyMac m;
    const auto roots = protectedRoots(m.host);
    EXPECT_TRUE(roots.contains("/"));
    for (const std::string& expected :
         {m.host.root, m.mac("private/var/db/receipts"), m.mac("Users/Shared/SC Info"),
          m.home("Library/Audio/Plug-Ins"), m.home(".local/share"), m.cacheDir(),
          m.mac("var/folders/xy/abc/T"),
          m.mac("Library/Application Support/Microsoft/Office365/User "
                "Content.localized/Startup/Powerpoint")})
        EXPECT_TRUE(roots.contains(expected)) << expected;
    for (const auto& root : roots) {
        if (root == "/") continue;
        EXPECT_TRUE(root.starts_with(m.host.root + "/") || root == m.host.root) << root;
    }
}

// However the manifest spells the home folder, its protected folders stay protected.
TEST(ProtectedRoots, HoldForAHomeNamedWithATrailingSlash) {
    TempDir dir;
    dir.makeDir("Users/me/Library/Caches");
    dir.writeFile(".host.json", R"({"home": "Users/me/"})");
    auto opened = openSimulatedHost(dir.path());
    ASSERT_TRUE(std::holds_alternative<Host>(opened));
    const Host& host = std::get<Host>(opened);
    for (const char* folder : {"Users/me", "Users/me/Library", "Users/me/Library/Caches"})
        EXPECT_FALSE(validateForDeletion(host, dir / folder, false).isSafe) << folder;
}

TEST(IsThirdPartyWebKitDarwinCache, OnlyDirectChildrenOwnedByAnotherVendor) {
    SafetyMac m;
    m.dir.makeDir("mac/var/folders/xy/abc/C/com.apple.WebKit.WebContent+com.vendor.browser");
    struct Case {
        std::string path;
        bool expected;
    };
    const Case cases[] = {
        {m.cache("com.apple.WebKit.WebContent+com.vendor.browser"), true},
        {m.mac("var/folders/xy/abc/T/com.apple.WebKit.GPU+Com.Vendor.App"), true},
        {m.mac("private/var/folders/xy/abc/C/com.apple.WebKit.WebContent+com.vendor.browser"),
         true},
        {m.cache("sub/com.apple.WebKit.WebContent+com.vendor.browser"), false},
        {m.cache("com.apple.WebKit.Networking+com.apple.Safari"), false},
        {m.cache("com.apple.WebKit.Networking+Apple.thing"), false},
        {m.cache("com.apple.WebKit.Networking+"), false},
        {m.cache("com.apple.WebKit.Networking+nodots"), false},
        {m.cache("com.apple.WebKit.Networking"), false},
        {m.cache("com.apple.webkit.Networking+com.vendor.app"), false},
        {m.home("Library/Caches/com.apple.WebKit.WebContent+com.vendor.browser"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isThirdPartyWebKitDarwinCache(m.host, c.path), c.expected) << c.path;

    Host withoutDarwinFolders = m.host;
    withoutDarwinFolders.userCacheDir.reset();
    withoutDarwinFolders.userTempDir.reset();
    EXPECT_FALSE(isThirdPartyWebKitDarwinCache(withoutDarwinFolders, cases[0].path));
}

TEST(ValidateForDeletion, RefusesRootlessItems) {
    SafetyMac m;
    const std::string marked =
        m.dir.writeFile("mac/Users/alex/Library/Caches/com.vendor.app/marked");
    if (auto error = testing::markRootless(marked); !error.empty())
        GTEST_SKIP() << "cannot set the rootless attribute here: " << error;
    EXPECT_EQ(validateForDeletion(m.host, marked, true),
              refused("Protected by macOS System Integrity Protection (SIP — cleared automatically "
                      "on reboot)"));
}

TEST(ValidateForDeletion, UnreadableFoldersAsAnOrdinaryUser) {
    TARNWICK_REQUIRE(testing::unprivilegedUserUnavailable());
    SafetyMac m;
    const std::string rootOwned =
        m.dir.makeDir("mac/Users/alex/Library/Caches/com.vendor.locked", 0700);
    const std::string otherOwned =
        m.dir.makeDir("mac/Users/alex/Library/Caches/com.vendor.other", 0700);
    ASSERT_EQ(::chown(otherOwned.c_str(), 1, 1), 0);
    m.dir.writeFile("mac/Users/alex/Library/Caches/com.vendor.locked/inner");
    const std::string hiddenChild = rootOwned + "/inner";
    const ValidationResult notReadable =
        refused("Safety stop: target directory is not readable/traversable");

    auto outcome = testing::runAsUnprivilegedUser([&]() -> std::string {
        struct Case {
            std::string path;
            bool allow;
            ValidationResult expected;
        };
        const Case cases[] = {
            {rootOwned, false, notReadable},
            {rootOwned, true, kOK},
            {otherOwned, true, notReadable},  // only the superuser's folders may go unread
            {hiddenChild, true, refused("Path does not exist: " + hiddenChild)},
        };
        for (const auto& c : cases)
            if (auto error = mismatch(validateForDeletion(m.host, c.path, c.allow), c.expected);
                !error.empty())
                return c.path + " (allow " + std::to_string(c.allow) + "): " + error;
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

TEST(ValidateForDeletion, RefusesMountPointsAndFoldersHoldingVolumes) {
    TARNWICK_REQUIRE(testing::privateMountNamespaceUnavailable());
    SafetyMac m;
    const std::string volume = m.dir.makeDir("mac/Users/alex/Library/Caches/com.vendor.app/volume");
    const std::string outer = m.dir.makeDir("mac/Users/alex/Library/Caches/com.vendor.outer/a/b");
    const std::string bound = m.dir.makeDir("mac/Users/alex/Library/Caches/com.vendor.bound");
    const std::string namePrefix = m.dir.makeDir("mac/Users/alex/Library/Caches/com.vendor.ap");
    // Reached through the var link, while the mount table names the private path.
    m.dir.makeDir("mac/var/folders/xy/abc/C/com.vendor.tool/mnt");
    const std::string realMount = m.mac("private/var/folders/xy/abc/C/com.vendor.tool/mnt");

    auto outcome = testing::runInPrivateMountNamespace([&]() -> std::string {
        for (const auto& point : {volume, outer, realMount})
            if (auto error = testing::mountScratchVolume(point); !error.empty()) return error;
        if (auto error = testing::bindMount(bound, bound); !error.empty()) return error;

        struct Case {
            std::string path;
            ValidationResult expected;
        };
        const Case cases[] = {
            {volume, refused("Safety stop: target crosses a filesystem mount boundary")},
            {m.home("Library/Caches/com.vendor.app"),
             refused("Safety stop: active volume mounted inside target (" + volume + ")")},
            {m.home("Library/Caches/com.vendor.outer"),
             refused("Safety stop: active volume mounted inside target (" + outer + ")")},
            {bound, refused("Safety stop: active volume mounted inside target (" + bound + ")")},
            {m.cache("com.vendor.tool"),
             refused("Safety stop: active volume mounted inside target (" + realMount + ")")},
            {namePrefix, kOK},  // "com.vendor.ap" is no folder above "com.vendor.app/volume"
        };
        for (const auto& c : cases)
            if (auto error = mismatch(validateForDeletion(m.host, c.path, false), c.expected);
                !error.empty())
                return c.path + ": " + error;
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

// Without the mount table nothing can rule out a volume inside a folder.
TEST(ValidateForDeletion, RefusesFoldersWhenTheMountTableCannotBeRead) {
    TARNWICK_REQUIRE(testing::privateMountNamespaceUnavailable());
    SafetyMac m;
    const std::string folder = m.dir.makeDir("mac/Users/alex/Library/Caches/com.vendor.gone");
    const std::string file = m.dir.writeFile("mac/Users/alex/Library/Caches/com.vendor.file");

    auto outcome = testing::runInPrivateMountNamespace([&]() -> std::string {
        if (auto error = mismatch(validateForDeletion(m.host, folder, false), kOK); !error.empty())
            return "with the table: " + error;
        if (auto error = testing::hideMountTable(); !error.empty()) return error;
        if (activeMountPoints()) return "a mount table was read while it was hidden";
        if (auto error = mismatch(validateForDeletion(m.host, folder, false),
                                  refused("Safety stop: the mount table could not be read"));
            !error.empty())
            return "folder: " + error;
        if (auto error = mismatch(validateForDeletion(m.host, file, false), kOK); !error.empty())
            return "file: " + error;
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
}

TEST(ActiveMountPoints, ReadsTheLiveTableWithItsEscapes) {
    TARNWICK_REQUIRE(testing::privateMountNamespaceUnavailable());
    TempDir dir;
    const std::string awkward = dir.makeDir("with space\tand\\slash");

    auto outcome = testing::runInPrivateMountNamespace([&]() -> std::string {
        auto contains = [&] {
            for (const auto& mount : activeMountPoints().value_or(std::vector<std::string>{}))
                if (mount == awkward) return true;
            return false;
        };
        if (contains()) return "listed before it was mounted";
        if (auto error = testing::mountScratchVolume(awkward); !error.empty()) return error;
        if (!contains()) return "a fresh mount on \"" + awkward + "\" is not listed";
        return {};
    });
    EXPECT_TRUE(outcome.passed) << outcome.message;
    const auto mounts = activeMountPoints();
    ASSERT_TRUE(mounts.has_value());
    EXPECT_FALSE(mounts->empty());
}

TEST(IsSafePkgReceiptID, AcceptsOnlyPlainThirdPartyIdentifiers) {
    struct Case {
        std::string id;
        bool safe;
    };
    const Case cases[] = {
        {"com.vendor.pkg.App-1_2", true},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {"", false},
        {"com.apple.pkg.Foo", false},
        {"Com.Tarnwick.Agent", false},
        {"APPLE.thing", false},
        {"org.cups.x", false},
        {"org.swift.toolchain", false},
        {"com.vendor.pkg app", false},
        {"com.vendor/pkg", false},
        {"com.vendor.'pkg'", false},
        {"com.vendör.pkg", false},
        {"-rf", false},
        {"--forget", false},
        {"com.vendor.pkg-", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isSafePkgReceiptID(c.id), c.safe) << c.id;
}

}  // namespace
}  // namespace tarnwick
