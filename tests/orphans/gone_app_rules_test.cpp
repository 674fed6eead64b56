// What a gone application's stale registration names beyond its identifier: its vendor's
// domain, its identifier without the top label, its app groups and team, other spellings
// of its name, and the places real applications leave such names in. Each rule finds its
// item; the like-named item of an installed application (or of an installed vendor) is
// never reported.

#include <gtest/gtest.h>

#include <set>

#include "BuiltMac.h"
#include "core/orphans/OrphanScanner.h"

namespace tarnwick::OrphanScanner {
namespace {

using nlohmann::json;

json app(const std::string& path, const std::string& identifier) {
    return {{"path", path}, {"info", {{"CFBundleIdentifier", identifier}}}};
}
json gone(const std::string& path, const std::string& identifier, const std::string& name) {
    return {{"path", path}, {"identifier", identifier}, {"name", name}};
}

struct Case {
    const char* rule;
    const char* path;  // a Mac path; "~/" the home folder
    bool isFile;
    bool reported;
};

// Gone: Vault, Lanternly, Acme Draw, Acme Toolbox, Acme Creative Suite, Docker, Onion Browser,
// zoom.us, ShotCraft X, VLC, Arc, Cursor, Cargo, darktable, krita, PopClip, Virt Fusion,
// Discordia. Installed: Keeper, Acme Other, Dockerino (com.electron), Firefly.
const Case kCases[] = {
    {"vendor domain", "~/Library/Preferences/com.lanternly.plist", true, true},
    {"vendor domain", "~/Library/Cookies/com.lanternly.binarycookies", true, true},
    {"vendor domain of an installed vendor", "~/Library/Preferences/com.acme.plist", true, false},
    {"identifier without its top label", "~/Library/Preferences/acme.draw.1.plist", true, true},
    {"… of an installed app", "~/Library/Preferences/acme.other.1.plist", true, false},
    {"label names the gone app", "~/Library/Preferences/org.firefly.onion browser.plist", true,
     true},
    {"label starts with the gone app's name", "~/Library/Preferences/com.electron.dockerdesk.plist",
     true, true},
    {"… and with an installed app's name", "~/Library/Preferences/com.electron.dockerinosync.plist",
     true, false},
    {"installed vendor's own label", "~/Library/Preferences/org.firefly.sidebar.plist", true,
     false},
    {"team container by vendor domain", "~/Library/Group Containers/ABCDE12345.com.vault", false,
     true},
    {"team container by vendor word", "~/Library/Group Containers/ABCDE12345.VaultClient", false,
     true},
    {"another folder of the gone team", "~/Library/Application Scripts/ABCDE12345.com.vaultcorp",
     false, true},
    {"team and app group", "~/Library/Application Scripts/ABCDE12345.group.com.vault.share", false,
     true},
    {"team-named container", "~/Library/Containers/ABCDE12345.com.vault.helper", false, true},
    {"app group scripts", "~/Library/Application Scripts/group.com.vault", false, true},
    {"app group preferences", "~/Library/Preferences/group.com.vault.plist", true, true},
    {"installed app's team", "~/Library/Group Containers/KKKKK12345.KeeperShared", false, false},
    {"team shared with an installed app", "~/Library/Group Containers/SSSSS12345.SharedThing",
     false, false},
    {"name with letters only", "~/.zoomus", false, true},
    {"name without a one-letter variant", "~/Library/Application Support/ShotCraft", false, true},
    {"name without the vendor's word", "~/Library/Logs/CreativeSuite", false, true},
    {"… one word, in the vendor's folder", "~/Library/Application Support/Acme/Toolbox", false,
     true},
    {"… one word, elsewhere", "~/Library/Application Support/Toolbox", false, false},
    {"three letters the identifier repeats", "~/Library/Application Support/VLC", false, true},
    {"three letters alone", "~/Library/Application Support/Arc", false, false},
    {"dotfile by name and suffix", "~/.cursor-tutor", false, true},
    {"dotfile of a well-known tool", "~/.cargo-cache", false, false},
    {"data folder", "~/.local/share/darktable", false, true},
    {"settings file", "~/Library/Preferences/kritarc", true, true},
    {"settings file with a word", "~/Library/Preferences/kritadisplayrc", true, true},
    {"installer log", "~/Library/Logs/zoominstall.log", true, true},
    {"installed app's installer log", "~/Library/Logs/keeperinstall.log", true, false},
    {"CloudKit cache", "~/Library/Caches/CloudKit/com.pilotmoon.popclip", false, true},
    {"installed app's CloudKit cache", "~/Library/Caches/CloudKit/com.keeper.app", false, false},
    {"file provider", "~/Library/Application Support/FileProvider/com.vault.vault.FileProvider",
     false, true},
    {"iCloud container",
     "~/Library/Application Support/CloudDocs/session/containers/iCloud.us.zoom.meetings", false,
     true},
    {"installed app's iCloud container",
     "~/Library/Application Support/CloudDocs/session/containers/iCloud.com.keeper.app", false,
     false},
    {"paths.d", "/private/etc/paths.d/com.virt.fusion.public", true, true},
    {"system preferences by name", "/Library/Preferences/Virt Fusion", false, true},
    {"installed app's system preferences", "/Library/Preferences/Keeper", false, false},
    {"Electron updater cache", "~/Library/Application Support/Caches/cursor-updater", false, true},
    {"Application Support as a URL", "~/Library/Application%20Support/discordia", false, true},
    {"container by name", "~/Library/Containers/VaultAI", false, true},
    {"help index by identifier",
     "~/Library/Caches/com.apple.helpd/Generated/com.vault.vault.help*1", false, true},
    {"help index by name", "~/Library/Caches/com.apple.helpd/Generated/Vault Help", false, true},
    {"installed app's help", "~/Library/Caches/com.apple.helpd/Generated/Keeper Help", false,
     false},
    {"help index per language",
     "~/Library/Caches/com.apple.helpd/SDMHelpData/Other/English/HelpSDMIndexFile/Vault", false,
     true},
    {"key-value store token",
     "~/Library/SyncedPreferences/com.apple.kvs/ChangeTokens/NoEncryption/PopClip", true, true},
    {"native messaging host",
     "~/Library/Application Support/Browsy/NativeMessagingHosts/com.vault.vault.json", true, true},
    {"… of a vendor's browser",
     "~/Library/Application Support/BigCo/Browsy Beta/NativeMessagingHosts/com.vault.vault.json",
     true, true},
    {"… in User Data",
     "~/Library/Application Support/Arc/User Data/NativeMessagingHosts/com.vault.vault.json", true,
     true},
    {"installed app's native messaging host",
     "~/Library/Application Support/Browsy/NativeMessagingHosts/com.keeper.app.json", true, false},
    {"the browser's folder", "~/Library/Application Support/Browsy", false, false},
    {"audio plug-in", "/Library/Audio/Plug-Ins/HAL/VaultAudio.plugin", false, true},
    {"installed app's audio plug-in", "/Library/Audio/Plug-Ins/HAL/KeeperAudio.plugin", false,
     false},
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
          gone("/Applications/Discordia.app", "com.hnc.Discordia", "Discordia")}},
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
    std::set<std::string> found;
    std::set<std::string> reasons;
    for (const auto& group : scan(mac.host()).groups)
        for (const auto& item : group.items) {
            found.insert(mac.host().macPath(item.path).value_or(item.path));
            reasons.insert(item.matchedBy);
        }
    for (const Case& c : kCases)
        EXPECT_EQ(found.contains(macPath(c.path)), c.reported)
            << c.rule << ": " << c.path << (c.reported ? " not reported" : " reported");
    // Each item says why it was taken.
    for (const std::string& reason : reasons) EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace tarnwick::OrphanScanner
