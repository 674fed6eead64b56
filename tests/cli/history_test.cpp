// The removal history and the keep list end to end: what a removal saved puts
// the Mac back from the history, damaged files in Tarnwick's folder are named
// and never break anything, and what the user keeps stays untouched in every
// spelling.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "BuiltMac.h"
#include "CliRun.h"
#include "RemovalHistory.h"
#include "SampleMacs.h"
#include "TreeSnapshot.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

using nlohmann::json;

// The simulated user's home relative to the Mac root. Snapshot paths and the history folder are
// built on it.
constexpr const char* kHome = "Users/alex";

// A runnable Editor with one more data folder, under HTTPStorages, which the keep test reaches
// through a Desktop symlink.
json editorMac() {
    return editorMacWith({.runnable = true,
                          .more = {{"files",
                                    {{{"path", "~/Library/HTTPStorages/com.vendor.editor/store"},
                                      {"content", "cookies"}}}}}});
}

// Appends more to base. base is taken by value, so a shared prefix such as cli is never changed.
std::vector<std::string> with(std::vector<std::string> base, std::vector<std::string> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// The history's entries as `history --json` lists them.
json historyOf(const BuiltMac& mac) {
    // The exit code is checked on every call, so each history lookup in these tests also asserts
    // that the listing succeeded.
    const CliRun run = runCli({"--root", mac.root(), "history", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.json();
}

TEST(CliHistory, PutsBackFromTheHistoryWhatIsStillInTheTrashAndNamesWhatIsGone) {
    BuiltMac mac(editorMac());
    const auto before = TreeSnapshot::take(mac.root());
    const CliRun uninstall = runCli({"--root", mac.root(), "uninstall", "/Applications/Editor.app",
                                     "--yes", "--json", "--keep-preferences"});
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err;
    const json entries = historyOf(mac);
    // A single uninstall must give exactly one entry, whose id ends with the app's name.
    ASSERT_EQ(entries.size(), 1u) << entries.dump();
    const json entry = entries[0];
    const std::string id = entry["id"];
    EXPECT_TRUE(id.ends_with("-Editor")) << id;
    EXPECT_EQ(entry["kind"], "uninstall");
    EXPECT_EQ(entry["subject"], "Editor");
    // One json type on both sides: clang finds json == ordered_json ambiguous.
    EXPECT_EQ(entry["itemCount"], json(uninstall.json()["verifiedAbsentCount"]));
    EXPECT_EQ(entry["bytes"], json(uninstall.json()["bytesReclaimed"]));
    // Five moved items are still in the Trash and can be put back. The count is checked again as
    // the Trash loses items and after the restore.
    EXPECT_EQ(entry["puttableBackCount"], 5);
    // The shells offer the entry after "restore" and "history --forget".
    EXPECT_EQ(runCli({"--root", mac.root(), "complete", "history"}).out, id + "\n");

    // The user empties part of the Trash: the cache folder is gone for good.
    std::string cacheInTrash;
    // The uninstall report gives the cache folder's trash path. Deleting that path takes the count
    // from 5 to 4.
    const json removal = uninstall.json();
    for (const auto& line : removal["actions"])
        if (std::string(line["path"]).ends_with("Caches/com.vendor.editor"))
            cacheInTrash = line["trashedItem"]["trashPath"];
    ASSERT_FALSE(cacheInTrash.empty());
    fs::remove_all(cacheInTrash);
    EXPECT_EQ(historyOf(mac)[0]["puttableBackCount"], 4);

    const auto uninstalled = TreeSnapshot::take(mac.root());
    // The dry run exits with 1 because one item can no longer be put back, and it must still
    // change nothing.
    const CliRun dryRun = runCli({"--root", mac.root(), "restore", "--last", "--dry-run"});
    EXPECT_EQ(dryRun.exitCode, 1) << dryRun.out;
    EXPECT_EQ(TreeSnapshot::differences(uninstalled, TreeSnapshot::take(mac.root())), "");

    // The real restore still exits with 1. It puts back the four items that remain and refuses
    // only the cache, naming its trash path.
    const CliRun run = runCli({"--root", mac.root(), "restore", id, "--yes", "--json"});
    EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
    int putBack = 0;
    std::vector<std::string> refused;
    const json restored = run.json();
    for (const auto& line : restored["actions"]) {
        // Each successful put-back adds a bool to the int, which counts as 1.
        putBack += line["action"] == "Put Back" && line["succeeded"] == true;
        if (line["succeeded"] == false) refused.push_back(line["detail"]);
    }
    EXPECT_EQ(putBack, 4);
    EXPECT_EQ(refused, std::vector<std::string>{"No longer in the Trash: " + cacheInTrash});

    // Everything back where it was but the cache the Trash no longer holds.
    const auto after = TreeSnapshot::take(mac.root());
    // Expected: the original tree without the cache folder, plus the history files the runs wrote
    // under the home.
    const auto expected = withHistoryFrom(
        before.withRemoved(std::string(kHome) + "/Library/Caches/com.vendor.editor"), after, kHome);
    EXPECT_EQ(TreeSnapshot::differences(expected, after), "");
    // After the restore nothing is left to put back, but the entry itself stays until it is
    // forgotten.
    EXPECT_EQ(historyOf(mac)[0]["puttableBackCount"], 0);

    // Forgetting removes the entry only.
    const CliRun forget = runCli({"--root", mac.root(), "history", "--forget", id});
    // After the entry is forgotten, the list is empty. Restoring by id, restoring --last and
    // forgetting the id again are then all usage errors.
    EXPECT_EQ(forget.exitCode, 0) << forget.err;
    EXPECT_EQ(historyOf(mac), json::array());
    EXPECT_EQ(runCli({"--root", mac.root(), "restore", id, "--yes"}).exitCode, 2);
    EXPECT_EQ(runCli({"--root", mac.root(), "restore", "--last", "--yes"}).exitCode, 2);
    EXPECT_EQ(runCli({"--root", mac.root(), "history", "--forget", id}).exitCode, 2);
}

// Every kind of bad file in the history folder is listed as unreadable with
// its reason; the good entry still lists and restores, nothing is changed.
TEST(CliHistory, DamagedOrForeignFilesAreNamedAndNeverBreakTheHistory) {
    BuiltMac mac(editorMac());
    ASSERT_EQ(
        runCli({"--root", mac.root(), "uninstall", "/Applications/Editor.app", "--yes"}).exitCode,
        0);
    // The folder holding the history entry files for this home.
    const std::string folder = mac / historyFolderOf(kHome);
    const std::string good = historyOf(mac)[0]["id"];
    std::string text;
    // With '\0' as the delimiter, getline reads the whole good entry as one string, so the damaged
    // files can be made from it.
    std::getline(std::ifstream(folder + "/" + good + ".json"), text, '\0');

    // Each file fails one check: half a valid entry, 100000 '[' for nesting, JSON without the
    // history format, a .txt file, one byte over 64 MiB, a FIFO, a link to a valid entry outside
    // the home, and a valid copy owned by uid 65534.
    std::ofstream(folder + "/1-truncated.json") << text.substr(0, text.size() / 2);
    std::ofstream(folder + "/2-deep.json") << std::string(100000, '[');
    std::ofstream(folder + "/3-foreign.json") << R"({"actions": []})";
    std::ofstream(folder + "/4-notes.txt") << "mine";
    std::ofstream(folder + "/5-huge.json").close();
    // resize_file gives the file its size without the test writing 64 MiB of content.
    fs::resize_file(folder + "/5-huge.json", (64u << 20) + 1);
    ASSERT_EQ(::mkfifo((folder + "/6-fifo.json").c_str(), 0600), 0);
    const std::string outside = mac.scratch() / "outside.json";
    std::ofstream(outside) << text;  // a valid entry, but not in the home
    fs::create_symlink(outside, folder + "/7-link.json");
    std::ofstream(folder + "/8-nobody.json") << text;
    // Giving the file to uid 65534 needs the privilege to change ownership; without it, this
    // assertion stops the test.
    ASSERT_EQ(::chown((folder + "/8-nobody.json").c_str(), 65534, 65534), 0);

    const auto tree = TreeSnapshot::take(mac.root());
    const CliRun run = runCli({"--root", mac.root(), "history", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, std::string> problems;
    const json listed = run.json();
    for (const auto& entry : listed)
        problems[entry["id"]] = entry["readable"] == true ? "" : entry["problem"];
    const std::map<std::string, std::string> expected{
        {good, ""},
        {"1-truncated", "it is not JSON"},
        {"2-deep", "nested deeper than"},
        {"3-foreign", "it is not a Tarnwick history file"},
        {"4-notes.txt", "not a history file"},
        {"5-huge", "it is too large"},
        {"6-fifo", "it is not a regular file"},
        {"7-link", "it is a symbolic link"},
        {"8-nobody", "it belongs to another user"},
    };
    // There must be exactly these nine ids. The .txt file keeps its extension in its id, while the
    // .json files drop theirs.
    ASSERT_EQ(problems.size(), expected.size()) << run.out;
    for (const auto& [id, problem] : expected) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(problems.contains(id));
        EXPECT_NE(problems[id].find(problem), std::string::npos) << problems[id];
        // Each unreadable entry must also be refused by restore, with exit code 2 and a one-line
        // message.
        if (problem.empty()) continue;
        const CliRun restore = runCli({"--root", mac.root(), "restore", id, "--yes"});
        EXPECT_EQ(restore.exitCode, 2);
        EXPECT_TRUE(isOneLine(restore.err)) << restore.err;
    }
    // The human-readable listing shows the same reasons after "unreadable:".
    const CliRun human = runCli({"--root", mac.root(), "history"});
    EXPECT_EQ(human.exitCode, 0);
    EXPECT_NE(human.out.find("unreadable: it is a symbolic link"), std::string::npos) << human.out;
    // Listing and the refused restores changed nothing, and the good entry still restores.
    EXPECT_EQ(TreeSnapshot::differences(tree, TreeSnapshot::take(mac.root())), "");
    EXPECT_EQ(runCli({"--root", mac.root(), "restore", good, "--yes"}).exitCode, 0);
}

// A history folder that is a link out of the home is never written through;
// the removal itself still happens and says the report was not saved.
TEST(CliHistory, AHistoryFolderThatIsALinkIsNotFollowed) {
    BuiltMac mac(editorMac());
    const std::string elsewhere = mac.scratch() / "elsewhere";
    fs::create_directories(elsewhere);
    // The History folder under Application Support/Tarnwick is a symlink to a scratch folder
    // outside the Mac root.
    const std::string tarnwick =
        mac / (std::string(kHome) + "/Library/Application Support/Tarnwick");
    fs::create_directories(tarnwick);
    fs::create_symlink(elsewhere, tarnwick + "/History");
    const CliRun run =
        runCli({"--root", mac.root(), "uninstall", "/Applications/Editor.app", "--yes"});
    // The uninstall still succeeds but warns that its report was not saved, and the linked folder
    // stays empty.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("not saved in the history"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    const CliRun history = runCli({"--root", mac.root(), "history"});
    // Listing the history fails with exit code 1 and names the symbolic link.
    EXPECT_EQ(history.exitCode, 1);
    EXPECT_NE(history.err.find("symbolic link"), std::string::npos) << history.err;
}

// Kept paths in every spelling the gate knows, and a kept identifier: the
// plan never holds them, --include is refused with the entry, an uninstall
// moves everything else and leaves them byte for byte.
TEST(CliKeep, KeptPlacesInEverySpellingStayUntouchedByUninstall) {
    // The log folder is the one piece of data left unkept, so the plan holds only it and the
    // bundle.
    json description = editorMac();
    description["files"].push_back(
        {{"path", "~/Library/Logs/com.vendor.editor/run.log"}, {"content", "log"}});
    BuiltMac mac(description);
    fs::create_directories(mac / (std::string(kHome) + "/Desktop"));
    fs::create_symlink("../Library/HTTPStorages", mac / (std::string(kHome) + "/Desktop/storages"));
    const std::vector<std::string> cli{"--root", mac.root()};
    // Four spellings: a path in changed case, a path through "..", a path through the Desktop
    // symlink into HTTPStorages, and a bare name. The bare name is stored as an identifier and the
    // other three as paths.
    for (const std::string entry :
         {"~/LIBRARY/caches/COM.VENDOR.EDITOR",
          "~/Documents/../Library/Containers/com.vendor.editor",
          "~/Desktop/storages/com.vendor.editor", "com.vendor.editor.plist"}) {
        const CliRun add = runCli(with(cli, {"keep", "add", entry}));
        EXPECT_EQ(add.exitCode, 0) << entry << add.err;
    }
    const CliRun list = runCli(with(cli, {"keep", "list", "--json"}));
    EXPECT_EQ(json(list.json()["identifiers"]), json::array({"com.vendor.editor.plist"}));
    EXPECT_EQ(list.json()["paths"].size(), 3u);

    const CliRun plan = runCli(with(cli, {"plan", "/Applications/Editor.app", "--json"}));
    std::vector<std::string> planned;
    const json planJson = plan.json();
    for (const auto& artifact : planJson["artifacts"])
        planned.push_back(relativeTo(mac, artifact["path"]));
    // The kept folders and the preferences file are left out of the plan and counted on stderr as
    // four kept items.
    EXPECT_EQ(planned,
              (std::vector<std::string>{std::string(kHome) + "/Library/Logs/com.vendor.editor",
                                        "Applications/Editor.app"}));
    EXPECT_NE(plan.err.find("4 item(s) kept by you"), std::string::npos) << plan.err;

    const auto before = TreeSnapshot::take(mac.root());
    const CliRun include = runCli(with(cli, {"uninstall", "/Applications/Editor.app", "--yes",
                                             "--include", "~/Library/Caches/com.vendor.editor"}));
    EXPECT_EQ(include.exitCode, 2);
    // The refusal quotes the keep entry as it was stored: ~ expanded to /Users/alex, with the
    // original case kept.
    EXPECT_NE(include.err.find(
                  "is kept by you (keep list: /Users/alex/LIBRARY/caches/COM.VENDOR.EDITOR)"),
              std::string::npos)
        << include.err;
    // The preferences file is refused through the identifier entry com.vendor.editor.plist rather
    // than through a path entry.
    const CliRun byIdentifier =
        runCli(with(cli, {"uninstall", "/Applications/Editor.app", "--yes", "--include",
                          "~/Library/Preferences/com.vendor.editor.plist"}));
    EXPECT_EQ(byIdentifier.exitCode, 2);
    EXPECT_NE(byIdentifier.err.find("is kept by you (keep list: com.vendor.editor.plist)"),
              std::string::npos)
        << byIdentifier.err;
    // Neither refused uninstall may change anything.
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");

    const CliRun run =
        runCli(with(cli, {"uninstall", "/Applications/Editor.app", "--yes", "--json"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("not flushed"), std::string::npos) << run.err;
    // Every reported move is applied to the before snapshot. The kept files must then match before
    // and after exactly.
    auto expected = before;
    const json report = run.json();
    for (const auto& line : report["actions"])
        if (line["action"] == "Move to Trash")
            expected = expected.withMoved(relativeTo(mac, line["path"]),
                                          relativeTo(mac, line["trashedItem"]["trashPath"]));
    const auto after = TreeSnapshot::take(mac.root());
    EXPECT_EQ(TreeSnapshot::differences(withHistoryFrom(expected, after, kHome), after), "");
    for (const std::string kept : {"Library/Caches/com.vendor.editor/Cache.db",
                                   "Library/Containers/com.vendor.editor/Data/state",
                                   "Library/HTTPStorages/com.vendor.editor/store",
                                   "Library/Preferences/com.vendor.editor.plist"})
        EXPECT_EQ(after.at(std::string(kHome) + "/" + kept),
                  before.at(std::string(kHome) + "/" + kept))
            << kept;
}

TEST(CliKeep, KeptLeftoversAreNeitherListedNorCleaned) {
    BuiltMac mac(
        json{{"files",
              {{{"path", "~/Library/Application Support/com.driftwave.notes/notes.db"},
                {"content", "notes"}},
               {{"path", "~/Library/Caches/com.driftwave.notes/cache"}, {"content", "cache"}},
               {{"path", "~/Library/Caches/com.quillsoft.tool/cache"}, {"content", "quill"}}}}});
    const std::vector<std::string> cli{"--root", mac.root()};
    // The path is stored with ".." and with capitals, yet it still keeps the lower-case
    // Application Support folder.
    ASSERT_EQ(
        runCli(
            with(cli, {"keep", "add",
                       "/Users/alex/Library/../LIBRARY/Application Support/com.DRIFTWAVE.notes"}))
            .exitCode,
        0);
    // A bare "com.quillsoft" is enough to keep the cache of com.quillsoft.tool, which the scan
    // below leaves out.
    ASSERT_EQ(runCli(with(cli, {"keep", "add", "com.quillsoft"})).exitCode, 0);
    const std::string keptFolder =
        mac.path("/Users/alex/Library/Application Support/com.driftwave.notes");

    const CliRun scan = runCli(with(cli, {"scan", "--json"}));
    std::vector<std::string> found;
    const json scanJson = scan.json();
    for (const auto& group : scanJson["groups"])
        for (const auto& item : group["items"]) found.push_back(item["path"]);
    // Of the three leftovers, only the driftwave cache is left unkept, so it is the only item the
    // scan finds.
    EXPECT_EQ(found,
              std::vector<std::string>{mac.path("/Users/alex/Library/Caches/com.driftwave.notes")});

    const auto before = TreeSnapshot::take(mac.root());
    // Cleaning a kept folder by its path, or a kept identifier by name, is refused with exit code
    // 2 and changes nothing.
    for (const std::string& name : {keptFolder, std::string("com.quillsoft")}) {
        const CliRun refused = runCli(with(cli, {"clean", name, "--yes"}));
        EXPECT_EQ(refused.exitCode, 2) << name;
        EXPECT_NE(refused.err.find("is kept by you"), std::string::npos) << refused.err;
    }
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");

    // Cleaning by the shared prefix moves only the cache to the Trash. The kept Application
    // Support folder under the same prefix stays in place.
    const CliRun clean = runCli(with(cli, {"clean", "com.driftwave", "--yes", "--json"}));
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    const auto after = TreeSnapshot::take(mac.root());
    const std::string cache = std::string(kHome) + "/Library/Caches/com.driftwave.notes";
    auto expected = before.withMoved(cache, std::string(kHome) + "/.Trash/com.driftwave.notes");
    EXPECT_EQ(TreeSnapshot::differences(withHistoryFrom(expected, after, kHome), after), "");
}

// A keep list that cannot be read is never overwritten, and nothing is
// removed while it is unreadable; reading commands warn and go on.
TEST(CliKeep, AnUnreadableKeepListStopsRemovalsAndIsNeverOverwritten) {
    BuiltMac mac(editorMac());
    const std::string tarnwick =
        mac / (std::string(kHome) + "/Library/Application Support/Tarnwick");
    fs::create_directories(tarnwick);
    const std::string file = tarnwick + "/Keep.json";
    const std::string outside = mac.scratch() / "keep.json";
    // The outside file is a well-formed keep list, so the symlink case can only fail for being a
    // link, not for its content.
    std::ofstream(outside)
        << R"({"format": "Tarnwick keep list", "version": 1, "paths": [], "identifiers": []})";
    // Each case damages Keep.json in one way. "it is damaged" is valid JSON whose paths field has
    // the wrong type, and "it is too large" is a 5 MiB file.
    const std::vector<std::pair<std::string, std::function<void()>>> cases{
        {"it is not JSON", [&] { std::ofstream(file) << R"({"format": "Tarnwick keep)"; }},
        {"it is damaged",
         [&] { std::ofstream(file) << R"({"format": "Tarnwick keep list", "paths": 3})"; }},
        {"it is a symbolic link", [&] { fs::create_symlink(outside, file); }},
        {"it is not a regular file", [&] { ::mkfifo(file.c_str(), 0600); }},
        {"it is too large",
         [&] {
             std::ofstream(file).close();
             fs::resize_file(file, 5u << 20);
         }},
    };
    for (const auto& [problem, make] : cases) {
        SCOPED_TRACE(problem);
        // The previous case's file, link or FIFO is removed first, so make() starts from nothing
        // and create_symlink or mkfifo do not fail on an existing name.
        fs::remove(file);
        make();
        const auto before = TreeSnapshot::take(mac.root());
        // For every kind of damage: keep add fails without writing, uninstall fails and removes
        // nothing, plan only warns, and the tree stays the same.
        const CliRun add = runCli({"--root", mac.root(), "keep", "add", "com.vendor.editor"});
        EXPECT_EQ(add.exitCode, 1);
        EXPECT_NE(add.err.find(problem), std::string::npos) << add.err;
        EXPECT_NE(add.err.find("nothing was changed"), std::string::npos) << add.err;
        const CliRun uninstall =
            runCli({"--root", mac.root(), "uninstall", "/Applications/Editor.app", "--yes"});
        EXPECT_EQ(uninstall.exitCode, 1);
        EXPECT_NE(uninstall.err.find("Nothing was removed"), std::string::npos) << uninstall.err;
        const CliRun plan = runCli({"--root", mac.root(), "plan", "/Applications/Editor.app"});
        EXPECT_EQ(plan.exitCode, 0);
        EXPECT_NE(plan.err.find("warning: The keep list"), std::string::npos) << plan.err;
        EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
    }
}

}  // namespace
}  // namespace tarnwick::testing
