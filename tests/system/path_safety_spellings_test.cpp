// Every protected place is refused however a path spells it, and a simulated
// Mac is a fence: the lists below are written out on purpose, so dropping an
// entry from the library fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "SafetyMac.h"
#include "core/system/PathSafety.h"
#include "core/system/PathUtilities.h"
#include "core/text/CaseFolding.h"

namespace tarnwick {
namespace {

using namespace PathSafety;
using testing::kOK;
using testing::refused;
using testing::SafetyMac;

// Mac paths; "~" is the home folder.
const std::vector<std::string> kFixedRoots = {
    "/",
    "/Applications",
    "/System",
    "/Library",
    "/Users",
    "/Users/Shared",
    "/Users/Shared/Relocated Items",
    "/Users/Shared/SC Info",
    "~",
    "~/Library",
    "/private",
    "/private/var",
    "/private/var/folders",
    "/private/var/db",
    "/private/var/db/receipts",
    "/var",
    "/var/folders",
    "/var/db",
    "/var/db/receipts",
    "/tmp",
    "/private/tmp",
    "~/Applications",
    "~/Desktop",
    "~/Documents",
    "~/Downloads",
    "~/.config",
    "~/.cache",
    "~/.local",
    "~/.local/share",
};

const std::vector<std::string> kUserLibraryNames = {
    "Application Support",
    "Application Support/CrashReporter",
    "Application Scripts",
    "Caches",
    "Cookies",
    "Preferences",
    "Preferences/ByHost",
    "Logs",
    "Logs/DiagnosticReports",
    "Saved Application State",
    "HTTPStorages",
    "WebKit",
    "Containers",
    "Group Containers",
    "LaunchAgents",
    "Services",
    "Input Methods",
    "PreferencePanes",
    "Audio/Plug-Ins",
    "Internet Plug-Ins",
    "Screen Savers",
    "Autosave Information",
    "QuickLook",
    "Spotlight",
};

const std::vector<std::string> kSystemRoots = {
    "/Library/Application Support",
    "/Library/Application Support/Microsoft/Office365",
    "/Library/Application Support/Microsoft/Office365/User Content.localized",
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup",
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Word",
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Excel",
    "/Library/Application Support/Microsoft/Office365/User Content.localized/Startup/Powerpoint",
    "/Library/Application Support/Mozilla",
    "/Library/Application Support/Mozilla/NativeMessagingHosts",
    "/Library/Application Support/Google",
    "/Library/Application Support/Google/Chrome",
    "/Library/Application Support/Google/Chrome/NativeMessagingHosts",
    "/Library/Google",
    "/Library/Google/Chrome",
    "/Library/Google/Chrome/NativeMessagingHosts",
    "/Library/Automator",
    "/Library/PDF Services",
    "/Library/Internet Plug-Ins",
    "/Library/ScriptingAdditions",
    "/Library/Contextual Menu Items",
    "/Library/ColorSync",
    "/Library/ColorSync/Profiles",
    "/Library/Caches",
    "/Library/Preferences",
    "/Library/Logs",
    "/Library/Logs/DiagnosticReports",
    "/Library/PrivilegedHelperTools",
    "/Library/Frameworks",
    "/Library/Extensions",
    "/Library/QuickLook",
    "/Library/Spotlight",
    "/Library/PreferencePanes",
    "/Library/LaunchAgents",
    "/Library/LaunchDaemons",
};

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A simulated Mac with a link in the user's caches that leads back to the
// Mac's own root, so every place can also be reached through a linked folder.
struct SpellingMac : SafetyMac {
    std::string door;
    SpellingMac() {
        door = dir.makeSymlink("mac/Users/alex/Library/Caches/com.vendor.door", host.root);
    }

    // The Mac path of an entry ("~/Desktop" lies in /Users/alex).
    static std::string macPath(const std::string& entry) {
        if (entry == "~") return "/Users/alex";
        if (entry.starts_with("~/")) return "/Users/alex" + entry.substr(1);
        return entry;
    }

    // Several ways of writing the same place.
    std::vector<std::string> spellings(const std::string& entry) const {
        const std::string path = macPath(entry);
        const std::string onDisk = host.path(path);
        const auto slash = path.rfind('/');
        const std::string parent = host.path(slash == 0 ? "/" : path.substr(0, slash));
        const std::string name = path.substr(slash + 1);
        std::vector<std::string> out = {
            onDisk,
            onDisk + "/",
            host.root + "/" + path + "//",
            parent + "/./" + name + "/nowhere/..",
            onDisk + "/./.",
            host.root + upper(path),
            host.root + lower(path),
            door + path,
        };
        if (entry.starts_with("~")) {
            out.push_back(entry + "/");
            out.push_back("~/" + lower(entry.substr(std::min<std::size_t>(entry.size(), 2))));
        }
        if (path.starts_with("/var") || path.starts_with("/tmp")) {
            out.push_back(host.root + "/private" + path);
            out.push_back(host.root + "/private" + path + "/missing/..");
            out.push_back(host.root + "/PRIVATE" + upper(path));
        }
        if (path.starts_with("/private/")) out.push_back(host.root + path.substr(8));
        return out;
    }
};

// Every spelling of `entry` is refused with the protected-root reason naming
// the standardised path ("/private/." standardises to the root itself).
void expectRefusedAsProtected(const SpellingMac& m, const std::string& entry) {
    for (const auto& spelled : m.spellings(entry)) {
        const std::string standardized = PathUtilities::standardizedPath(m.host, spelled);
        const ValidationResult expected =
            standardized == m.host.root
                ? refused("Refusing empty or root path")
                : refused("Refusing protected directory root: " + standardized);
        EXPECT_EQ(validateForDeletion(m.host, spelled, true), expected)
            << entry << " spelled " << spelled;
    }
}

TEST(ProtectedPlaces, EveryFixedRootInEverySpelling) {
    SpellingMac m;
    for (const auto& entry : kFixedRoots) {
        if (entry == "/") continue;  // the Mac's own root: the next test
        expectRefusedAsProtected(m, entry);
    }
}

TEST(ProtectedPlaces, EveryFolderOfTheUsersLibraryInEverySpelling) {
    SpellingMac m;
    for (const auto& name : kUserLibraryNames) expectRefusedAsProtected(m, "~/Library/" + name);
}

TEST(ProtectedPlaces, EverySystemFolderInEverySpelling) {
    SpellingMac m;
    for (const auto& entry : kSystemRoots) expectRefusedAsProtected(m, entry);
}

TEST(ProtectedPlaces, TheDarwinUserFoldersInEverySpelling) {
    SpellingMac m;
    expectRefusedAsProtected(m, "/var/folders/xy/abc/C");
    expectRefusedAsProtected(m, "/private/var/folders/xy/abc/T");
    // The cache folder named through its parent, after a folder that is not there.
    EXPECT_EQ(
        validateForDeletion(m.host, m.mac("private/var/folders/xy/abc/C/missing/.."), false),
        refused("Refusing protected directory root: " + m.mac("private/var/folders/xy/abc/C")));
}

TEST(ProtectedPlaces, TheMacsOwnRootInEverySpelling) {
    SpellingMac m;
    for (const auto& spelled :
         {m.host.root, m.host.root + "/", m.host.root + "//.", m.mac("Users/.."),
          m.mac("Applications/nowhere/../.."), std::string("/")})
        EXPECT_EQ(validateForDeletion(m.host, spelled, true),
                  refused("Refusing empty or root path"))
            << spelled;
}

TEST(ProtectedPlaces, ItemsBelowAProtectedFolderAreNotProtectedByIt) {
    SpellingMac m;
    m.dir.makeDir("mac/Library/Extensions/Vendor.kext");
    m.dir.makeDir("mac/Users/alex/Desktop/notes");
    for (const auto& path : {m.mac("Library/Extensions/Vendor.kext"),
                             m.mac("LIBRARY/Extensions/../Extensions/Vendor.kext"),
                             m.home("Desktop/notes"), m.door + "/Users/alex/Desktop/notes"}) {
        const auto result = validateForDeletion(m.host, path, false);
        EXPECT_FALSE(result.reason.starts_with("Refusing protected directory root"))
            << path << ": " << result.reason;
    }
    // The place itself, reached the same ways, stays refused.
    EXPECT_FALSE(
        validateForDeletion(m.host, m.mac("LIBRARY/Extensions/../Extensions"), false).isSafe);
}

TEST(CloudStores, RefusedInEverySpelling) {
    SpellingMac m;
    m.dir.makeDir("mac/Users/alex/Library/Mobile Documents/com~vendor~app/Documents");
    for (const std::string fragment :
         {"Library/CloudStorage", "Library/Mobile Documents", "Library/FileProvider"}) {
        for (const std::string& spelled :
             {m.home(fragment), m.home(fragment + "/com.vendor.sync/file"),
              m.home("Library/Containers/com.vendor.app/Data/" + fragment + "/x"),
              m.home(upper(fragment) + "/x"), m.home(lower(fragment)),
              m.home("Library/Caches/../../" + fragment + "/x")}) {
            const std::string standardized = PathUtilities::standardizedPath(m.host, spelled);
            EXPECT_EQ(validateForDeletion(m.host, spelled, false),
                      refused("Refusing cloud-sync store path: " + standardized))
                << spelled;
        }
    }
    // Reached through a linked folder that does not spell the store's name.
    m.dir.makeSymlink("mac/Users/alex/Library/Caches/com.vendor.icloud",
                      m.home("Library/Mobile Documents"));
    const std::string hidden = m.home("Library/Caches/com.vendor.icloud/com~vendor~app/Documents");
    EXPECT_EQ(validateForDeletion(m.host, hidden, false),
              refused("Refusing cloud-sync store path: " + hidden));
}

// Names a case-insensitive Mac volume takes for one name compare equal.
TEST(CaselessForm, MeetsWhereTheMacsDiskDoes) {
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"/Library/Caches", "/LIBRARY/caches", true},
        {"Caf\xC3\xA9", "CAFE\xCC\x81", true},  // precomposed and decomposed é
        {"Stra\xC3\x9F"
         "e",
         "STRASSE", true},               // full folding: ß is ss
        {"\xCE\xA3", "\xCF\x82", true},  // capital and final sigma
        {"Caches", "Cache", false},
        {"Caf\xC3\xA9", "Cafe", false},
        // Bytes that are not UTF-8 keep everything but their ASCII letters' case.
        {"A\xFF", "a\xFF", true},
        {"A\xFF", "a\xFE", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::caselessForm(c.a) == text::caselessForm(c.b), c.same)
            << c.a << " / " << c.b;
}

TEST(SimulatedMacFence, RefusesEveryPathOutsideTheMac) {
    SpellingMac m;
    const std::string outside = m.dir.makeDir("outside/sub");
    m.dir.writeFile("outside/sub/file", "x");
    m.dir.writeFile("outside/file", "x");
    const std::string exit =
        m.dir.makeSymlink("mac/Users/alex/Library/Caches/com.vendor.exit", m.dir / "outside");
    const std::string beside = m.dir / "outside/file";
    auto fence = [](const std::string& path) {
        return refused("Refusing path outside the simulated Mac: " + path);
    };

    struct Case {
        std::string path;
        ValidationResult expected;
    };
    const Case cases[] = {
        {"/etc/hostname", fence("/etc/hostname")},
        {"/tmp", fence("/tmp")},
        {m.mac("../outside/file"), fence(beside)},
        {"~/../../../outside/file", fence(beside)},
        {m.mac("Users/alex/../../../outside/file/"), fence(beside)},
        // Written inside the Mac, reached through a link that leads out of it.
        {exit + "/file", fence(exit + "/file")},
        {exit + "/sub/file", fence(exit + "/sub/file")},
        {exit + "/sub", fence(exit + "/sub")},
        // The Mac's root in another letter case is another folder on this disk.
        {upper(m.host.root) + "/Applications", fence(upper(m.host.root) + "/Applications")},
        // Text the library cannot place.
        {"Library/Caches", refused("Refusing relative path: Library/Caches")},
        {"~nobody/Library", refused("Refusing relative path: ~nobody/Library")},
        // The link itself lies in the Mac: it goes, not what it points to.
        {exit, kOK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validateForDeletion(m.host, c.path, true), c.expected) << "path: " << c.path;

    // A root given through an alias is the same Mac: the fence lets its items
    // through and its protected places stay protected.
    const std::string alias = m.dir.makeSymlink("alias", m.host.root);
    EXPECT_EQ(
        validateForDeletion(m.host, alias + "/Users/alex/Library/Caches/com.vendor.app", true),
        kOK);
    EXPECT_EQ(validateForDeletion(m.host, alias + "/Library/Caches", true),
              refused("Refusing protected directory root: " + alias + "/Library/Caches"));
    EXPECT_EQ(validateForDeletion(m.host, alias, true), fence(alias));  // the alias itself

    // The real system has no fence beyond its own rules.
    EXPECT_EQ(validateForDeletion(realHost(), beside, false), kOK);
}

}  // namespace
}  // namespace tarnwick
