// `restore` end to end: a report saved from `uninstall --json` puts the Mac
// back byte for byte; a report edited by someone else moves nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "BuiltMac.h"
#include "CliRun.h"
#include "RemovalHistory.h"
#include "SampleMacs.h"
#include "TreeSnapshot.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

using nlohmann::json;

json editorMac() {
    return editorMacWith(
        {.runnable = true,
         .more = {{"files", {{{"path", "~/Documents/secret.txt"}, {"content", "mine"}}}}}});
}

// A Mac with Editor uninstalled through the command line and its report saved.
struct Uninstalled {
    BuiltMac mac{editorMac()};
    std::string appName;
    TreeSnapshot before;
    std::string reportFile = mac.scratch() / "report.json";
    std::string reportText;

    explicit Uninstalled(std::string name = "Editor.app") : appName(std::move(name)) {
        fs::rename(mac.path("/Applications/Editor.app"), mac.path("/Applications/" + appName));
        before = TreeSnapshot::take(mac.root());
        const CliRun run = runCli({"--root", mac.root(), "uninstall", "/Applications/" + appName,
                                   "--yes", "--json", "--keep-preferences"});
        EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
        std::ofstream(reportFile, std::ios::binary) << run.out;
        reportText = run.out;
    }
    void save(const json& edited) const {
        std::ofstream(reportFile, std::ios::binary) << edited.dump(2);
    }
    CliRun restore(std::vector<std::string> options) const {
        std::vector<std::string> arguments{"--root", mac.root(), "restore", reportFile};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return runCli(arguments);
    }
};

// The bundle's name holds a byte that is not UTF-8, so the report carries it
// as the escape "\udcff", which restore must read back as the very same byte.
TEST(CliRestore, PutsBackAnUninstallByteForByteAfterShowingWhatItWillDo) {
    Uninstalled u("Edit\xFFor.app");
    const auto uninstalled = TreeSnapshot::take(u.mac.root());
    ASSERT_NE(TreeSnapshot::differences(u.before, uninstalled), "");
    EXPECT_NE(
        u.reportText.find("\"trashPath\": \"" + u.mac.host().homePath(".Trash/Edit\\udcffor.app")),
        std::string::npos)
        << u.reportText;

    const CliRun dryRun = u.restore({"--dry-run"});
    EXPECT_EQ(dryRun.exitCode, 0) << dryRun.err << dryRun.out;
    EXPECT_NE(dryRun.out.find("Dry-Run Put Back  /Applications/Edit\\xFFor.app"), std::string::npos)
        << dryRun.out;
    const CliRun unasked = u.restore({});
    EXPECT_EQ(unasked.exitCode, 2);
    EXPECT_NE(unasked.out.find("Can be put back: 4 items"), std::string::npos) << unasked.out;
    EXPECT_NE(unasked.err.find("pass --yes"), std::string::npos) << unasked.err;
    EXPECT_EQ(TreeSnapshot::differences(uninstalled, TreeSnapshot::take(u.mac.root())), "");

    const CliRun run = u.restore({"--yes"});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("Put back: 4 items"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Everything that can go back is back."), std::string::npos) << run.out;
    const auto after = TreeSnapshot::take(u.mac.root());
    EXPECT_EQ(TreeSnapshot::differences(withHistoryFrom(u.before, after, "Users/alex"), after), "");

    // Again: everything is back already, which is no failure and no refusal.
    const CliRun again = u.restore({"--yes"});
    EXPECT_EQ(again.exitCode, 0) << again.err << again.out;
    EXPECT_EQ(again.out, "Everything in this report was already put back; nothing to do.\n");
    EXPECT_EQ(TreeSnapshot::differences(after, TreeSnapshot::take(u.mac.root())), "");
}

// The bundle's line now names a file the user keeps outside the Trash, and a
// made-up line names a path outside the Mac: both refused, everything else
// goes back, the user's file stays where it is.
TEST(CliRestore, ATamperedReportMovesNothingItDoesNotOwn) {
    Uninstalled u;
    json edited = json::parse(u.reportText);
    const std::string secret = u.mac.host().homePath("Documents/secret.txt");
    std::string bundleTrashPath;
    for (auto& line : edited["actions"]) {
        if (line["path"] != u.mac.path("/Applications/Editor.app")) continue;
        bundleTrashPath = line["trashedItem"]["trashPath"];
        line["trashedItem"] = {
            {"trashPath", secret}, {"type", "file"}, {"sizeBytes", 4096}, {"bundleID", nullptr}};
    }
    ASSERT_FALSE(bundleTrashPath.empty());
    json outside = edited["actions"][0];
    outside["path"] = u.mac.scratch() / "planted";
    edited["actions"].push_back(outside);
    u.save(edited);

    const CliRun run = u.restore({"--yes", "--json"});
    EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
    std::vector<std::string> refusals;
    const auto restored = run.json();
    for (const auto& line : restored["actions"])
        if (line["action"] == "Safety Check") refusals.push_back(line["detail"]);
    EXPECT_EQ(refusals,
              (std::vector<std::string>{
                  "Refusing path outside the simulated Mac: " + (u.mac.scratch() / "planted"),
                  "Refusing a Trash path that does not lie in a Trash folder: " + secret}));
    const auto expected = u.before.withMoved("Applications/Editor.app",
                                             bundleTrashPath.substr(u.mac.root().size() + 1));
    const auto after = TreeSnapshot::take(u.mac.root());
    EXPECT_EQ(TreeSnapshot::differences(withHistoryFrom(expected, after, "Users/alex"), after), "");
    EXPECT_FALSE(fs::exists(u.mac.scratch() / "planted"));
}

// A leftover clean puts its files back, the one that needed the administrator
// included; what the system's tools deleted is named as gone for good, which
// is expected and no failure of the restore.
TEST(CliRestore, PutsBackTheFilesOfACleanAndNamesWhatCannotComeBack) {
    BuiltMac mac(driftwaveLeftoversWith({.beyondTheHome = true}));
    const auto before = TreeSnapshot::take(mac.root());
    const CliRun clean =
        runCli({"--root", mac.root(), "clean", "--yes", "--json", "com.driftwave"});
    ASSERT_EQ(clean.exitCode, 0) << clean.err << clean.out;
    const std::string report = mac.scratch() / "clean.json";
    std::ofstream(report) << clean.out;

    const CliRun run = runCli({"--root", mac.root(), "restore", report, "--yes", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    const auto restored = run.json();
    std::multiset<std::string> actions;
    for (const auto& line : restored["actions"]) actions.insert(line["action"].get<std::string>());
    EXPECT_EQ(actions, (std::multiset<std::string>{"Put Back", "Put Back", "Put Back",
                                                   "Cannot Put Back", "Cannot Put Back"}))
        << run.out;

    // Every file as it was, the Trash empty; only the receipt database and the
    // keychain, which the tools changed, differ.
    auto expected = before;
    const auto after = TreeSnapshot::take(mac.root());
    for (const auto& [path, entry] : before.entries())
        if (path.starts_with("private/var/db/receipts/") ||
            path.find("Keychains/") != std::string::npos)
            expected = after.contains(path) ? expected.withEntry(path, after.at(path))
                                            : expected.withRemoved(path);
    expected = withHistoryFrom(expected, after, "Users/alex");
    EXPECT_EQ(TreeSnapshot::differences(expected, after), "");
}

TEST(CliRestore, AFileThatIsNoRemovalReportIsAUsageError) {
    BuiltMac mac(json::object());
    const auto before = TreeSnapshot::take(mac.root());
    const std::vector<std::pair<std::string, std::string>> cases{
        {"{ not json", "not JSON"},
        {R"({"verifiedAbsentCount": 0})", "no \"actions\" list"},
        {R"({"actions": [{"action": "Move to Trash", "succeeded": true, "detail": ""}]})",
         "action 1 has no valid \"path\""},
        {R"({"actions": [{"path": "/x", "action": "Move to Trash", "succeeded": true, "detail": "",
             "trashedItem": {"trashPath": "/t", "type": "fifo", "sizeBytes": 0}}]})",
         "action 1 has an unknown type"},
        // Reading a value this deep back would recurse past the end of the stack.
        {R"({"actions": )" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
         "nested more than 256 levels deep"},
    };
    for (const auto& [content, complaint] : cases) {
        SCOPED_TRACE(content.substr(0, 120));
        const std::string file = mac.scratch() / "report.json";
        std::ofstream(file) << content;
        const CliRun run = runCli({"--root", mac.root(), "restore", file, "--yes"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(isOneLine(run.err)) << run.err;
        EXPECT_NE(run.err.find(complaint), std::string::npos) << run.err;
    }
    const CliRun missing = runCli({"--root", mac.root(), "restore", mac.scratch() / "none.json"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("no report file at"), std::string::npos) << missing.err;
    EXPECT_EQ(TreeSnapshot::differences(before, TreeSnapshot::take(mac.root())), "");
}

}  // namespace
}  // namespace tarnwick::testing
