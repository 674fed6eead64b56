// What a gone application's stale registration names beyond its identifier: its vendor's
// domain, its identifier without the top label, its app groups and team, other spellings
// of its name, and the places real applications leave such names in. Each rule finds its
// item; the like-named item of an installed application (or of an installed vendor) is
// never reported.

#include <gtest/gtest.h>

#include <map>

#include "BuiltMac.h"
#include "MacDescription.h"
#include "core/orphans/OrphanScanner.h"

namespace tarnwick::OrphanScanner {
namespace {

using nlohmann::json;
using testing::description::app;

json gone(const std::string& path, const std::string& identifier, const std::string& name) {
    return {{"path", path}, {"identifier", identifier}, {"name", name}};
}

struct Case {
    const char* rule;
    const char* path;  // a Mac path; "~/" the home folder
    bool isFile;
    const char* reason;  // the item's reason text; none when it must not be reported
};

// Gone: Vault, Lanternly, Acme Draw, Acme Toolbox, Acme Creative Suite, Docker, Onion Browser,
// zoom.us, ShotCraft X, VLC, Arc, Cursor, Cargo, darktable, krita, PopClip, Virt Fusion,
// Discordia, Gadget Hub (com.gadget.widgets). Installed: Keeper, Acme Other, Dockerino
// (com.electron), Firefly.
const Case kCases[] = {
    {"vendor domain", "~/Library/Preferences/com.lanternly.plist", true,
     "Uninstalled app's vendor domain or identifier (com.lanternly)"},
    {"vendor domain", "~/Library/Cookies/com.lanternly.binarycookies", true,
     "Uninstalled app's vendor domain or identifier (com.lanternly)"},
    {"vendor domain of an installed vendor", "~/Library/Preferences/com.acme.plist", true, nullptr},
    {"identifier without its top label", "~/Library/Preferences/acme.draw.1.plist", true,
     "Uninstalled app's vendor domain or identifier (acme.draw)"},
    {"… of an installed app", "~/Library/Preferences/acme.other.1.plist", true, nullptr},
    {"label names the gone app", "~/Library/Preferences/org.firefly.onion browser.plist", true,
     "Identifier naming an uninstalled app (org.firefly.onion browser)"},
    {"label starts with the gone app's name", "~/Library/Preferences/com.electron.dockerdesk.plist",
     true, "Identifier naming an uninstalled app (com.electron.dockerdesk)"},
    {"… and with an installed app's name", "~/Library/Preferences/com.electron.dockerinosync.plist",
     true, nullptr},
    {"installed vendor's own label", "~/Library/Preferences/org.firefly.sidebar.plist", true,
     nullptr},
    {"team container by vendor domain", "~/Library/Group Containers/ABCDE12345.com.vault", false,
     "Uninstalled app's app group or team folder (com.vault)"},
    {"team container by vendor word", "~/Library/Group Containers/ABCDE12345.VaultClient", false,
     "Team folder of an uninstalled app (ABCDE12345)"},
    {"another folder of the gone team", "~/Library/Application Scripts/ABCDE12345.com.vaultcorp",
     false, "Team folder of an uninstalled app (ABCDE12345)"},
    {"team and app group", "~/Library/Application Scripts/ABCDE12345.group.com.vault.share", false,
     "App group or team folder (com.vault.share)"},
    {"team-named container", "~/Library/Containers/ABCDE12345.com.vault.helper", false,
     "App group or team folder (com.vault.helper)"},
    {"app group scripts", "~/Library/Application Scripts/group.com.vault", false,
     "App group or team folder (com.vault)"},
    {"app group preferences", "~/Library/Preferences/group.com.vault.plist", true,
     "Uninstalled app's app group or team folder (com.vault)"},
    {"installed app's team", "~/Library/Group Containers/KKKKK12345.KeeperShared", false, nullptr},
    {"team shared with an installed app", "~/Library/Group Containers/SSSSS12345.SharedThing",
     false, nullptr},
    {"team by a product's common word", "~/Library/Group Containers/GGGGG12345.WidgetsShared",
     false, nullptr},
    {"name with letters only", "~/.zoomus", false, "User dotfile by registered name (zoomus)"},
    {"name without a one-letter variant", "~/Library/Application Support/ShotCraft", false,
     "Uninstalled app's folder by its registered name (shotcraft)"},
    {"name without the vendor's word", "~/Library/Logs/CreativeSuite", false,
     "Uninstalled app's folder by its registered name (creativesuite)"},
    {"… one word, in the vendor's folder", "~/Library/Application Support/Acme/Toolbox", false,
     "Uninstalled app's folder by its name without the vendor's (acme/toolbox)"},
    {"… one word, elsewhere", "~/Library/Application Support/Toolbox", false, nullptr},
    {"three letters the identifier repeats", "~/Library/Application Support/VLC", false,
     "Uninstalled app's folder by its registered name (vlc)"},
    {"three letters alone", "~/Library/Application Support/Arc", false, nullptr},
    {"dotfile by name and suffix", "~/.cursor-tutor", false,
     "User dotfile by name and suffix (cursor)"},
    {"dotfile of a well-known tool", "~/.cargo-cache", false, nullptr},
    {"data folder", "~/.local/share/darktable", false, "User dotfile/config (darktable)"},
    {"settings file", "~/Library/Preferences/kritarc", true,
     "Uninstalled app's settings file (krita)"},
    {"settings file with a word", "~/Library/Preferences/kritadisplayrc", true,
     "Uninstalled app's settings file (krita)"},
    {"installer log", "~/Library/Logs/zoominstall.log", true,
     "Uninstalled vendor's installer log (zoom)"},
    {"installed app's installer log", "~/Library/Logs/keeperinstall.log", true, nullptr},
    {"CloudKit cache", "~/Library/Caches/CloudKit/com.pilotmoon.popclip", false,
     "Reverse-DNS (com.pilotmoon.popclip)"},
    {"installed app's CloudKit cache", "~/Library/Caches/CloudKit/com.keeper.app", false, nullptr},
    {"file provider", "~/Library/Application Support/FileProvider/com.vault.vault.FileProvider",
     false, "Reverse-DNS (com.vault.vault.FileProvider)"},
    {"iCloud container",
     "~/Library/Application Support/CloudDocs/session/containers/iCloud.us.zoom.meetings", false,
     "iCloud container (us.zoom.meetings)"},
    {"installed app's iCloud container",
     "~/Library/Application Support/CloudDocs/session/containers/iCloud.com.keeper.app", false,
     nullptr},
    {"paths.d", "/private/etc/paths.d/com.virt.fusion.public", true,
     "System /Library (com.virt.fusion.public)"},
    {"system preferences by name", "/Library/Preferences/Virt Fusion", false,
     "Uninstalled app's folder by its registered name (virt fusion)"},
    {"installed app's system preferences", "/Library/Preferences/Keeper", false, nullptr},
    {"Electron updater cache", "~/Library/Application Support/Caches/cursor-updater", false,
     "Uninstalled vendor or app name prefix (cursor)"},
    {"Application Support as a URL", "~/Library/Application%20Support/discordia", false,
     "Uninstalled app's folder by its registered name (discordia)"},
    {"container by name", "~/Library/Containers/VaultAI", false,
     "Uninstalled vendor or app name prefix (vault)"},
    {"help index by identifier",
     "~/Library/Caches/com.apple.helpd/Generated/com.vault.vault.help*1", false,
     "Help index of an uninstalled app (com.vault.vault)"},
    {"help index by name", "~/Library/Caches/com.apple.helpd/Generated/Vault Help", false,
     "Per-app entry of an uninstalled app (vault)"},
    {"installed app's help", "~/Library/Caches/com.apple.helpd/Generated/Keeper Help", false,
     nullptr},
    {"help by a product's common word", "~/Library/Caches/com.apple.helpd/Generated/Widgets Help",
     false, nullptr},
    {"help index per language",
     "~/Library/Caches/com.apple.helpd/SDMHelpData/Other/English/HelpSDMIndexFile/Vault", false,
     "Per-app entry of an uninstalled app (vault)"},
    {"key-value store token",
     "~/Library/SyncedPreferences/com.apple.kvs/ChangeTokens/NoEncryption/PopClip", true,
     "Per-app entry of an uninstalled app (popclip)"},
    {"native messaging host",
     "~/Library/Application Support/Browsy/NativeMessagingHosts/com.vault.vault.json", true,
     "Browser native messaging host of an uninstalled app (com.vault.vault)"},
    {"… of a vendor's browser",
     "~/Library/Application Support/BigCo/Browsy Beta/NativeMessagingHosts/com.vault.vault.json",
     true, "Browser native messaging host of an uninstalled app (com.vault.vault)"},
    {"… in User Data",
     "~/Library/Application Support/Arc/User Data/NativeMessagingHosts/com.vault.vault.json", true,
     "Browser native messaging host of an uninstalled app (com.vault.vault)"},
    {"installed app's native messaging host",
     "~/Library/Application Support/Browsy/NativeMessagingHosts/com.keeper.app.json", true,
     nullptr},
    {"the browser's folder", "~/Library/Application Support/Browsy", false, nullptr},
    {"gone vendor's folder holding an installed app's data", "~/Library/Application Support/Vault",
     false, nullptr},
    {"… the data", "~/Library/Application Support/Vault/Hosts/com.keeper.app.json", true, nullptr},
    {"… holding it deeper than two levels", "~/Library/Application Support/VaultCloud", false,
     "Uninstalled vendor or app name prefix (vault)"},
    {"… that data", "~/Library/Application Support/VaultCloud/a/b/com.keeper.app.json", true,
     nullptr},
    {"audio plug-in", "/Library/Audio/Plug-Ins/HAL/VaultAudio.plugin", false,
     "Audio device plug-in (vault)"},
    {"installed app's audio plug-in", "/Library/Audio/Plug-Ins/HAL/KeeperAudio.plugin", false,
     nullptr},
};

json describe() {
    json mac{
        {"apps",
         {app("/Applications/Keeper.app", "com.keeper.app"),
          app("/Applications/Acme Other.app", "com.acme.other"),
          app("/Applications/Dockerino.app", "com.electron.dockerino"),
          app("/Applications/Firefly.app", "org.firefly.firefly")}},
        {"launchServicesRegistrations",
         {gone("/Applications/Vault.app", "com.vault.vault", "Vault"),
          gone("/Applications/Lanternly.app", "com.lanternly.Shine", "Lanternly"),
          gone("/Applications/Acme Draw.app", "com.acme.draw", "Acme Draw"),
          gone("/Applications/Acme Toolbox.app", "com.acme.toolbox", "Acme Toolbox"),
          gone("/Applications/Acme Creative Suite.app", "com.acme.suite", "Acme Creative Suite"),
          gone("/Applications/Docker.app", "com.docker.docker", "Docker"),
          gone("/Applications/Onion Browser.app", "org.onionproject.onionbrowser", "Onion Browser"),
          gone("/Applications/zoom.us.app", "us.zoom.xos", "zoom.us"),
          gone("/Applications/ShotCraft X.app", "pl.maker.shotcraftx", "ShotCraft X"),
          gone("/Applications/VLC.app", "org.videolan.vlc", "VLC"),
          gone("/Applications/Arc.app", "company.thebrowser.Browser", "Arc"),
          gone("/Applications/Cursor.app", "com.todesktop.230313abc", "Cursor"),
          gone("/Applications/Cargo.app", "com.cargoship.cargo", "Cargo"),
          gone("/Applications/darktable.app", "org.darktable", "darktable"),
          gone("/Applications/krita.app", "org.krita", "krita"),
          gone("/Applications/PopClip.app", "com.pilotmoon.popclip", "PopClip"),
          gone("/Applications/Virt Fusion.app", "com.virt.fusion", "Virt Fusion"),
          gone("/Applications/Discordia.app", "com.hnc.Discordia", "Discordia"),
          gone("/Applications/Gadget Hub.app", "com.gadget.widgets", "Gadget Hub")}},
        {"directories",
         {{{"path", "~/Library/Group Containers/KKKKK12345.com.keeper"}},
          {{"path", "~/Library/Group Containers/SSSSS12345.com.keeper.sync"}},
          {{"path", "~/Library/Group Containers/SSSSS12345.VaultShared"}}}},
        {"files", json::array()},
    };
    for (const Case& c : kCases)
        mac[c.isFile ? "files" : "directories"].push_back(
            c.isFile ? json{{"path", c.path}, {"content", "x\n"}} : json{{"path", c.path}});
    return mac;
}

std::string macPath(const char* path) {
    const std::string p(path);
    return p.starts_with("~/") ? "/Users/alex/" + p.substr(2) : p;
}

TEST(GoneAppRules, EachRuleFindsItsItemAndNoneTakesWhatIsInstalled) {
    const testing::BuiltMac mac(describe());
    std::map<std::string, std::string> found;  // Mac path, reason
    std::map<std::string, std::string> groupOf;
    for (const auto& group : scan(mac.host()).groups)
        for (const auto& item : group.items) {
            const std::string path = mac.host().macPath(item.path).value_or(item.path);
            found[path] = item.matchedBy;
            groupOf[path] = group.identifier;
        }
    // What a gone application's vendor domain or identifier names joins its group.
    EXPECT_EQ(groupOf["/Users/alex/Library/Preferences/acme.draw.1.plist"], "com.acme.draw");
    EXPECT_EQ(groupOf["/Users/alex/Library/Preferences/com.lanternly.plist"], "com.lanternly");
    for (const Case& c : kCases) {
        const auto it = found.find(macPath(c.path));
        if (!c.reason)
            EXPECT_EQ(it, found.end()) << c.rule << ": " << c.path << " reported";
        else if (it == found.end())
            ADD_FAILURE() << c.rule << ": " << c.path << " not reported";
        else
            EXPECT_EQ(it->second, c.reason) << c.rule << ": " << c.path;
    }
}

}  // namespace
}  // namespace tarnwick::OrphanScanner
