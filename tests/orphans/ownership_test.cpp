// The leftover scan never reports what an installed application owns — by its
// identifiers, bundles inside it, name, vendor and vendor aliases, wherever it is
// installed — nor Apple's folders or well-known tool dotfiles; and it finds a gone
// application's leftovers by the identifier and name its stale registration holds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "BuiltMac.h"
#include "MacDescription.h"
#include "core/orphans/OrphanScanner.h"

namespace tarnwick::OrphanScanner {
namespace {

using nlohmann::json;
using testing::description::app;
using testing::description::dir;

json gone(const std::string& path, const std::string& identifier, const std::string& name) {
    return {{"path", path}, {"identifier", identifier}, {"name", name}};
}

// Every reported trace: Mac paths of files, synthetic paths of the rest.
std::set<std::string> reported(const testing::BuiltMac& mac) {
    std::set<std::string> paths;
    for (const auto& group : scan(mac.host()).groups)
        for (const auto& item : group.items)
            paths.insert(mac.host().macPath(item.path).value_or(item.path));
    return paths;
}

TEST(ScanOwnership, WhatInstalledApplicationsOwnIsNeverALeftover) {
    const testing::BuiltMac mac(json{
        {"apps",
         {app("/Applications/KeePassXC.app", "org.keepassxc.keepassxc"),
          app("/Applications/CleanShot X.app", "pl.maketheweb.cleanshotx"),
          app("/Applications/Suite/Extras/Deep.app", "com.deepvendor.deep"),
          app("/Users/alex/Desktop/Portable.app", "com.portable.tool"),
          {{"path", "/Applications/Sync.app"},
           {"info", {{"CFBundleIdentifier", "com.syncer.sync"}}},
           {"embedded",
            {{{"path", "Contents/PlugIns/Ext.appex"},
              {"info", {{"CFBundleIdentifier", "com.partner.ext"}}}}}}}}},
        {"launchServicesRegistrations",
         {gone("/Users/alex/Desktop/Portable.app", "com.portable.tool", "Portable")}},
        {"receipts",
         {{{"id", "com.installer.bundle"},
           {"files", {"/Applications/Sync.app/Contents/Info.plist"}}}}},
        {"keychainItems",
         {{{"class", "genericPassword"}, {"label", "Syncer"}, {"service", "com.syncer.sync"}}}},
        {"directories",
         {// its own dotfile and an older spelling of its identifier
          dir("~/.keepassxc"), dir("~/Library/Caches/org.keepassx.keepassxc"),
          // a vendor alias and the vendor's helpers and versions
          dir("~/Library/Preferences/com.getcleanshot.app.plist"),
          dir("~/Library/Caches/com.syncer.crashreporter"), dir("~/Library/Caches/com.syncer.2"),
          dir("~/Library/Caches/com.partner.shared"),
          // apps outside the two levels discovery opens
          dir("~/Library/Caches/com.deepvendor.deep"), dir("~/Library/Caches/com.portable.tool"),
          // a crash reporter's folder holding an installed app's data
          dir("~/Library/Caches/com.plausiblelabs.crashreporter.data/com.syncer.sync"),
          dir("/Users/Shared/Syncer")}},
    });
    EXPECT_THAT(reported(mac), ::testing::IsEmpty());
}

TEST(ScanOwnership, ApplesFoldersAndToolDotfilesAreNeverAGoneVendorsNames) {
    const testing::BuiltMac mac(json{
        {"directories",
         {dir("~/Library/Caches/org.acme.gnupg"), dir("~/Library/Caches/com.knowledge.dock"),
          dir("~/.gnupg"), dir("~/.Trash/old"), dir("~/.ssh"),
          dir("~/Library/Application Support/Knowledge"), dir("~/Library/Application Support/Dock"),
          dir("~/.acme")}},
    });
    const auto found = reported(mac);
    EXPECT_TRUE(found.contains("/Users/alex/Library/Caches/org.acme.gnupg"));
    EXPECT_TRUE(found.contains("/Users/alex/.acme"));
    for (const char* never : {"/Users/alex/.gnupg", "/Users/alex/.Trash", "/Users/alex/.ssh",
                              "/Users/alex/Library/Application Support/Knowledge",
                              "/Users/alex/Library/Application Support/Dock"})
        EXPECT_FALSE(found.contains(never)) << never;
}

TEST(ScanOwnership, AGoneApplicationsRegistrationNamesItsLeftovers) {
    const testing::BuiltMac mac(json{
        {"apps", {app("/Applications/Acme Other.app", "com.acme.other")}},
        {"launchServicesRegistrations",
         {gone("/Applications/Krita.app", "org.krita", "krita"),
          gone("/Applications/Notes Pro.app", "md.notespro", "Notes Pro"),
          gone("/Applications/Chat.app", "Company.Chat-Desktop", "Chatter"),
          gone("/Applications/Acme Draw 2.app", "com.acme.draw", "Acme Draw 2")}},
        {"directories",
         {dir("~/Library/Saved Application State/org.krita.savedState"),
          dir("~/Library/Application Support/krita"),
          dir("~/Library/Preferences/md.notespro.plist"), dir("~/Library/Logs/Notes Pro"),
          dir("~/Library/Caches/Company.Chat-Desktop"),
          dir("~/Library/Application Support/Chatter 3"),
          // the vendor stays installed: only the gone product's own traces
          dir("~/Library/Caches/com.acme.draw"),
          dir("~/Library/Application Support/Acme/Acme Draw 2"),
          dir("~/Library/Caches/com.acme.other.cache"), dir("~/Library/Application Support/Acme")}},
    });
    const auto found = reported(mac);
    for (const char* path :
         {"/Users/alex/Library/Saved Application State/org.krita.savedState",
          "/Users/alex/Library/Application Support/krita",
          "/Users/alex/Library/Preferences/md.notespro.plist", "/Users/alex/Library/Logs/Notes Pro",
          "/Users/alex/Library/Caches/Company.Chat-Desktop",
          "/Users/alex/Library/Application Support/Chatter 3",
          "/Users/alex/Library/Caches/com.acme.draw",
          "/Users/alex/Library/Application Support/Acme/Acme Draw 2"})
        EXPECT_TRUE(found.contains(path)) << path;
    EXPECT_FALSE(found.contains("/Users/alex/Library/Caches/com.acme.other.cache"));
    EXPECT_FALSE(found.contains("/Users/alex/Library/Application Support/Acme"));
}

}  // namespace
}  // namespace tarnwick::OrphanScanner
