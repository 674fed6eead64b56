/*
 * Tests Host, which maps a Mac's paths to disk below an optional root (empty for the real system),
 * and the functions that open a simulated Mac from its .host.json manifest. The path tests cover
 * joining, lexical normalisation, refusal of relative paths and mapping back for display. The
 * opening tests feed manifests that are valid, malformed, of the wrong file type, or whose folders
 * resolve through links out of the root or onto the root itself. Failures come back as a
 * HostOpenError in the variant, with a message that names the manifest file and the problem on a
 * single line.
 */
#include "platform/Host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <variant>
#include <vector>

#include "TempDir.h"

namespace tarnwick {
namespace {

using testing::TempDir;

// The root is stripped only at a folder boundary: "/simulated/x" starts with "/sim" yet is shown
// as it is, and "/" maps to "/sim" with no trailing slash.
TEST(Host, ResolvesFixedPathsBelowItsRoot) {
    Host sim{.root = "/sim", .home = "/sim/Users/alex"};
    EXPECT_EQ(sim.path("/Library/Caches"), "/sim/Library/Caches");
    EXPECT_EQ(sim.path("/"), "/sim");
    EXPECT_EQ(sim.homePath("Library"), "/sim/Users/alex/Library");
    EXPECT_EQ(sim.homePath(""), "/sim/Users/alex");
    EXPECT_EQ(sim.displayPath("/sim/Applications/A.app"), "/Applications/A.app");
    EXPECT_EQ(sim.displayPath("/sim"), "/");
    EXPECT_EQ(sim.displayPath("/simulated/x"), "/simulated/x");

    // With an empty root, paths pass through untouched, and joining onto a home of "/" does not
    // double the slash.
    Host real{.root = "", .home = "/"};
    EXPECT_EQ(real.path("/usr/bin/codesign"), "/usr/bin/codesign");
    EXPECT_EQ(real.homePath("Applications"), "/Applications");
    EXPECT_FALSE(real.isSimulated());
}

TEST(Host, MapsTheMacsOwnPathsToDiskAndBackWithoutLeavingTheMac) {
    Host sim{.root = "/sim", .home = "/sim/Users/alex"};
    EXPECT_EQ(sim.onDiskPath("/Applications/A.app/Contents/MacOS/a"),
              "/sim/Applications/A.app/Contents/MacOS/a");
    // ".." cannot climb above the Mac's root, so three steps up from "/Applications/A.app" stop at
    // "/sim" and the result is "/sim/etc/passwd".
    EXPECT_EQ(sim.onDiskPath("/Applications/A.app/../../../etc/passwd"), "/sim/etc/passwd");
    EXPECT_EQ(sim.onDiskPath("//usr/./bin/"), "/sim/usr/bin");
    EXPECT_EQ(sim.onDiskPath("/.."), "/sim");
    // Only absolute Mac paths map to disk; relative and empty ones give nullopt.
    EXPECT_EQ(sim.onDiskPath("relative/tool"), std::nullopt);
    EXPECT_EQ(sim.onDiskPath(""), std::nullopt);
    EXPECT_EQ(sim.macPath("/sim/Applications/A.app"), "/Applications/A.app");
    EXPECT_EQ(sim.macPath("/sim"), "/");
    // macPath is the reverse mapping and yields nullopt for any disk path outside the root, again
    // judged by folder, not by string prefix.
    EXPECT_EQ(sim.macPath("/simulated/x"), std::nullopt);

    Host real{.root = "", .home = "/Users/alex"};
    EXPECT_EQ(real.onDiskPath("/Applications/A.app"), "/Applications/A.app");
    EXPECT_EQ(real.macPath("/etc/hosts"), "/etc/hosts");
}

TEST(Host, RealHostTakesHomeFromUserDatabase) {
    ::setenv("HOME", "/nonexistent-home-from-env", 1);
    Host host = realHost();
    EXPECT_TRUE(host.root.empty());
    EXPECT_NE(host.home, "/nonexistent-home-from-env");
    EXPECT_FALSE(host.home.empty());
}

TEST(Host, OpensSimulatedMacFromManifest) {
    TempDir dir;
    dir.makeDir("Users/alex");
    dir.writeFile(".host.json",
                  R"({"home": "Users/alex", "userCacheDir": "private/var/folders/ab/C"})");
    // Folders in the manifest are relative to the simulated root, and a key that is not given,
    // such as userTempDir here, stays nullopt.
    auto opened = openHost(dir.path());
    ASSERT_TRUE(std::holds_alternative<Host>(opened)) << std::get<HostOpenError>(opened).message;
    const Host& host = std::get<Host>(opened);
    EXPECT_EQ(host.root, dir.path());
    EXPECT_EQ(host.home, dir / "Users/alex");
    EXPECT_EQ(host.userCacheDir, dir / "private/var/folders/ab/C");
    EXPECT_EQ(host.userTempDir, std::nullopt);
}

TEST(Host, ManifestFoldersComeOutInStandardForm) {
    TempDir dir;
    dir.makeDir("Users/alex");
    dir.writeFile(".host.json",
                  R"({"home": "Users//alex/./", "userTempDir": "private/var/folders/ab/T/"})");
    // The trailing slash on the root and the doubled slash, "." and trailing slash in the manifest
    // are all dropped, so homePath("Library") joins without stray separators.
    auto opened = openSimulatedHost(dir.path() + "/");
    ASSERT_TRUE(std::holds_alternative<Host>(opened)) << std::get<HostOpenError>(opened).message;
    const Host& host = std::get<Host>(opened);
    EXPECT_EQ(host.root, dir.path());
    EXPECT_EQ(host.home, dir / "Users/alex");
    EXPECT_EQ(host.homePath("Library"), dir / "Users/alex/Library");
    EXPECT_EQ(host.userTempDir, dir / "private/var/folders/ab/T");
}

TEST(Host, RejectsInvalidManifestsWithTheFileAndTheProblem) {
    struct Case {
        const char* manifest;  // nullptr: no manifest file
        const char* expected;
    };
    // Each case runs in a fresh folder that already holds Users/alex, so the only thing that
    // differs is the manifest text.
    const Case cases[] = {
        {nullptr, "is missing"},
        {"{not json", "is not valid JSON"},
        {"[1]", "must hold a JSON object"},
        {"{}", "lacks the required key \"home\""},
        {R"({"home": 3})", "\"home\" must be a string"},
        {R"({"home": "/Users/alex"})", "must be relative"},
        {R"({"home": "../outside"})", "must not contain \"..\""},
        {R"({"home": "Users/nobody-here"})", "does not exist"},
        {R"({"home": "Users/alex", "userTempDir": 1})", "\"userTempDir\" must be a string"},
    };
    // 100,000 nested arrays under an extra key; the expected message sets the limit at 256 levels.
    const std::string deep = R"({"home": "Users/alex", "x": )" + std::string(100'000, '[') +
                             std::string(100'000, ']') + "}";
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The case keeps deep.c_str(), which stays valid because deep outlives the loop.
    all.push_back({deep.c_str(), "nests objects and arrays more than 256 levels deep"});
    for (const auto& c : all) {
        TempDir dir;
        dir.makeDir("Users/alex");
        if (c.manifest) dir.writeFile(".host.json", c.manifest);
        auto opened = openSimulatedHost(dir.path());
        ASSERT_TRUE(std::holds_alternative<HostOpenError>(opened))
            << (c.manifest ? std::string(c.manifest).substr(0, 80) : "(none)");
        const std::string& message = std::get<HostOpenError>(opened).message;
        EXPECT_NE(message.find(dir / ".host.json"), std::string::npos) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

TEST(Host, RefusesManifestsThatAreNoFileOrLeadOutOfTheMac) {
    struct Case {
        const char* name;
        std::function<void(const TempDir& mac, const TempDir& outside)> make;
        const char* expected;  // nullptr: the manifest is accepted
    };
    // Builds a case that only writes the given manifest text.
    auto manifest = [](const std::string& text) {
        return [text](const TempDir& mac, const TempDir&) { mac.writeFile(".host.json", text); };
    };
    const Case cases[] = {
        {"a named pipe",
         [](const TempDir& mac, const TempDir&) {
             ASSERT_EQ(::mkfifo((mac / ".host.json").c_str(), 0644), 0);
         },
         "is not a regular file"},
        {"a folder", [](const TempDir& mac, const TempDir&) { mac.makeDir(".host.json"); },
         "is not a regular file"},
        {"a huge sparse file",
         [](const TempDir& mac, const TempDir&) {
             mac.writeFile(".host.json", "{}");
             // Truncating to 2^32 bytes makes a 4 GiB file without writing that data, so the
             // refusal has to rest on the size alone.
             ASSERT_EQ(::truncate((mac / ".host.json").c_str(), off_t{1} << 32), 0);
         },
         "too large"},
        {"home holding a NUL", manifest(std::string(R"({"home": "Users/alex\u0000/x"})")),
         "must not contain a NUL"},
        {"home linking out",
         [](const TempDir& mac, const TempDir& outside) {
             mac.makeSymlink("Users/linked", outside.makeDir("home"));
             mac.writeFile(".host.json", R"({"home": "Users/linked"})");
         },
         "\"home\" leads out of the simulated Mac"},
        {"home below a link out",
         [](const TempDir& mac, const TempDir& outside) {
             outside.makeDir("Users/alex");
             // Users is removed first so the link can take its name; home is then a real folder
             // whose parent leads outside.
             std::filesystem::remove_all(mac / "Users");
             mac.makeSymlink("Users", outside / "Users");
             mac.writeFile(".host.json", R"({"home": "Users/alex"})");
         },
         "\"home\" leads out of the simulated Mac"},
        {"a per-user folder linking out",
         [](const TempDir& mac, const TempDir& outside) {
             mac.makeSymlink("private/var/folders/C", outside.makeDir("cache"));
             mac.writeFile(".host.json",
                           R"({"home": "Users/alex", "userCacheDir": "private/var/folders/C"})");
         },
         "\"userCacheDir\" leads out of the simulated Mac"},
        {"home a relative link out",
         [](const TempDir& mac, const TempDir& outside) {
             outside.makeDir("home");
             // The link target is relative to the Users folder, so only resolving it, not checking
             // for an absolute outside prefix, shows that it leads out.
             mac.makeSymlink("Users/rel",
                             std::filesystem::relative(outside / "home", mac / "Users").string());
             mac.writeFile(".host.json", R"({"home": "Users/rel"})");
         },
         "\"home\" leads out of the simulated Mac"},
        // Everything would be listed twice: /Applications and ~/Applications are one folder.
        {"home through a link to the folder above",
         [](const TempDir& mac, const TempDir&) {
             // ".." from Users resolves to the simulated root itself.
             mac.makeSymlink("Users/up", "..");
             mac.writeFile(".host.json", R"({"home": "Users/up"})");
         },
         "\"home\" names the simulated Mac's root itself"},
        {"home the root as \".\"", manifest(R"({"home": "."})"),
         "\"home\" names the simulated Mac's root itself"},
        {"home a link to a file",
         [](const TempDir& mac, const TempDir&) {
             mac.writeFile("Users/file");
             mac.makeSymlink("Users/linked", mac / "Users/file");
             mac.writeFile(".host.json", R"({"home": "Users/linked"})");
         },
         "\"home\" is not a folder"},
        {"a per-user folder linking to the root",
         [](const TempDir& mac, const TempDir&) {
             // Three steps up from private/var/folders land on the root.
             mac.makeSymlink("private/var/folders/T", "../../..");
             mac.writeFile(".host.json",
                           R"({"home": "Users/alex", "userTempDir": "private/var/folders/T"})");
         },
         "\"userTempDir\" names the simulated Mac's root itself"},
        {"a missing per-user folder below a link out",
         [](const TempDir& mac, const TempDir& outside) {
             // C does not exist, yet its existing parent ab leads out, and that alone is enough
             // for refusal.
             mac.makeSymlink("private/var/folders/ab", outside.makeDir("folders"));
             mac.writeFile(".host.json",
                           R"({"home": "Users/alex", "userCacheDir": "private/var/folders/ab/C"})");
         },
         "\"userCacheDir\" leads out of the simulated Mac"},
        {"a home through the link above, back inside",
         [](const TempDir& mac, const TempDir&) {
             // The link passes through the root and back down to Users/alex, which lies inside, so
             // a ".." on the way is accepted as long as the folder reached is inside.
             mac.makeSymlink("Users/up", "..");
             mac.writeFile(".host.json", R"({"home": "Users/up/Users/alex"})");
         },
         nullptr},
        {"a home linked inside the Mac",
         [](const TempDir& mac, const TempDir&) {
             mac.makeSymlink("Users/linked", mac / "Users/alex");
             mac.writeFile(".host.json", R"({"home": "Users/linked"})");
         },
         nullptr},
    };
    for (const auto& c : cases) {
        // Fresh Mac and outside folders for every case keep one case's links from affecting the
        // next.
        TempDir mac, outside;
        mac.makeDir("Users/alex");
        c.make(mac, outside);
        auto opened = openSimulatedHost(mac.path());
        if (!c.expected) {
            EXPECT_TRUE(std::holds_alternative<Host>(opened)) << c.name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<HostOpenError>(opened)) << c.name;
        const std::string& message = std::get<HostOpenError>(opened).message;
        EXPECT_NE(message.find(mac / ".host.json"), std::string::npos) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": " << message;
        // The error message must fit on one line.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

TEST(Host, RejectsARootThatIsNoFolder) {
    TempDir dir;
    const std::string file = dir.writeFile("plain-file");
    // Both a missing root and a root that is a plain file are refused, with the root's path at the
    // start of the message.
    const std::pair<std::string, std::string> cases[] = {
        {"/nonexistent/tarnwick-root", "/nonexistent/tarnwick-root does not exist"},
        {file, file + " is not a folder"},
    };
    for (const auto& [root, expected] : cases) {
        auto opened = openSimulatedHost(root);
        ASSERT_TRUE(std::holds_alternative<HostOpenError>(opened)) << root;
        EXPECT_NE(std::get<HostOpenError>(opened).message.find(expected), std::string::npos)
            << std::get<HostOpenError>(opened).message;
    }
}

}  // namespace
}  // namespace tarnwick
