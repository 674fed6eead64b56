// Tarnwick's own folder in the library: history files are written whole,
// never over one another and never through a link; the keep list matches a
// kept place however a path spells it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "BuiltMac.h"
#include "core/remover/RemovalActions.h"
#include "core/userdata/History.h"
#include "core/userdata/KeptPlaces.h"
#include "core/userdata/UserFolder.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

using nlohmann::json;

RemovalReport oneMove(const Host& host, const std::string& path) {
    RemovalReport report;
    TrashedItem trashed{host.homePath(".Trash/x"), TrashedItemType::file, 4096, std::nullopt};
    report.actions.emplace_back(path, SafetyRemover::kActionMoveToTrash, true, "Moved", trashed);
    report.verifiedAbsentCount = 1;
    report.bytesReclaimed = 4096;
    return report;
}

std::string historyFolder(const Host& host) {
    return host.homePath("Library/Application Support/Tarnwick/History");
}

TEST(History, SavesEachRemovalUnderItsOwnNameAndReadsItBackWithTheMacsPaths) {
    BuiltMac mac(json::object());
    const auto when =
        std::chrono::system_clock::from_time_t(1700000000);  // 2023-11-14 22:13:20 UTC
    const std::string path = mac.host().homePath("Library/Caches/com.example.app");
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        auto saved = UserData::saveToHistory(mac.host(), UserData::RemovalKind::uninstall,
                                             "Example / App: 2", oneMove(mac.host(), path), when);
        ASSERT_TRUE(std::holds_alternative<std::string>(saved));
        ids.push_back(std::get<std::string>(saved));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"2023-11-14-221320-Example-App-2",
                                             "2023-11-14-221320-Example-App-2-2",
                                             "2023-11-14-221320-Example-App-2-3"}));
    // Only the three files: no temporary file is left behind.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(historyFolder(mac.host()))) {
        ++files;
        EXPECT_EQ(entry.status().permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(files, 3u);
    std::string text;
    std::getline(std::ifstream(historyFolder(mac.host()) + "/" + ids[0] + ".json"), text, '\0');
    EXPECT_NE(text.find("\"path\": \"/Users/alex/Library/Caches/com.example.app\""),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find(mac.root()), std::string::npos) << text;

    const auto entry = UserData::readHistoryEntry(mac.host(), ids[1]);
    ASSERT_FALSE(entry.problem) << *entry.problem;
    EXPECT_EQ(entry.savedAt, "2023-11-14T22:13:20Z");
    EXPECT_EQ(entry.subject, "Example / App: 2");
    ASSERT_EQ(entry.actions.size(), 1u);
    EXPECT_EQ(entry.actions[0].path, path);
    EXPECT_EQ(entry.actions[0].trashedItem->trashPath, mac.host().homePath(".Trash/x"));

    // A run that changed nothing is not remembered.
    RemovalReport stopped;
    stopped.actions.emplace_back(path, SafetyRemover::kActionBlockerCheck, false, "Blocked");
    auto none = UserData::saveToHistory(mac.host(), UserData::RemovalKind::uninstall, "X", stopped);
    EXPECT_EQ(std::get<std::string>(none), "");
    EXPECT_EQ(UserData::readHistory(mac.host()).entries.size(), 3u);
    for (const std::string bad : {"../Keep", ".hidden", "a/b", ""})
        EXPECT_TRUE(UserData::readHistoryEntry(mac.host(), bad).problem) << bad;
}

TEST(History, NeverWritesThroughALinkOnTheWayToItsFolder) {
    BuiltMac mac(json::object());
    const std::string elsewhere = mac.scratch() / "elsewhere";
    fs::create_directories(elsewhere);
    const std::string support = mac.host().homePath("Library/Application Support");
    fs::create_directories(support);
    fs::create_symlink(elsewhere, support + "/Tarnwick");
    auto saved = UserData::saveToHistory(mac.host(), UserData::RemovalKind::leftovers, "X",
                                         oneMove(mac.host(), mac.host().homePath("x")));
    ASSERT_TRUE(std::holds_alternative<UserData::SaveFailure>(saved));
    EXPECT_NE(std::get<UserData::SaveFailure>(saved).reason.find("symbolic link"),
              std::string::npos);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_NE(UserData::addToKeepList(mac.host(), "com.example.app").find("symbolic link"),
              std::string::npos);
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Each spelling names the kept folder (or something in it) on this Mac.
TEST(KeptPlaces, AKeptPathCoversEverySpellingOfItAndWhatLiesBelow) {
    BuiltMac mac(
        json{{"files",
              {{{"path", "~/Library/Caches/com.example.app/cache.db"}, {"content", "c"}},
               {{"path", "/private/var/folders/zz/T/com.example.app/tmp"}, {"content", "t"}},
               {{"path", "~/Library/Caches/com.example.apple/x"}, {"content", "x"}}}}});
    const Host& host = mac.host();
    fs::create_directories(host.homePath("Desktop"));
    fs::create_symlink("../Library/Caches", host.homePath("Desktop/caches"));
    fs::create_symlink(host.homePath("Library/Caches/com.example.app"),
                       host.homePath("Desktop/app-cache"));
    if (!fs::exists(mac.path("/var"))) fs::create_symlink("private/var", mac.path("/var"));

    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        // kept entry, paths that it keeps
        {host.homePath("Library/Caches/com.example.app"),
         {host.homePath("LIBRARY/caches/COM.EXAMPLE.APP/cache.db"),
          host.homePath("Documents/../Library/Caches/com.example.app"),
          host.homePath("Desktop/caches/com.example.app/cache.db")}},
        {host.homePath("Desktop/app-cache"),  // a kept link keeps where it leads
         {host.homePath("Library/Caches/com.example.app/cache.db")}},
        {mac.path("/private/var/folders/zz/T/com.example.app"),
         {mac.path("/var/folders/zz/T/com.example.app/tmp"),
          mac.path("/VAR/folders/ZZ/t/com.example.app")}},
    };
    for (const auto& [kept, covered] : cases) {
        SCOPED_TRACE(kept);
        UserData::KeptPlaces places(host, UserData::KeepList{{kept}, {}});
        for (const auto& path : covered) EXPECT_TRUE(places.keeperOfPath(path)) << path;
        EXPECT_FALSE(places.keeperOfPath(host.homePath("Library/Caches/com.example.apple/x")));
        EXPECT_FALSE(places.keeperOfPath(host.homePath("Library/Caches")));
    }

    UserData::KeptPlaces byIdentifier(host, UserData::KeepList{{}, {"com.example.app"}});
    EXPECT_TRUE(byIdentifier.keeperOfIdentifier("COM.Example.App"));
    EXPECT_TRUE(byIdentifier.keeperOfIdentifier("com.example.app.helper"));
    EXPECT_FALSE(byIdentifier.keeperOfIdentifier("com.example.apple"));
    EXPECT_FALSE(byIdentifier.keeperOfIdentifier("com.example"));
}

}  // namespace
}  // namespace tarnwick::testing
