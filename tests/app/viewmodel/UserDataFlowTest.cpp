#include "UserDataFlowTest.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <functional>

#include "RemovalHistory.h"
#include "TreeSnapshot.h"
#include "ViewModelFixture.h"
#include "app/viewmodel/TarnwickViewModel.h"

using namespace tarnwick;
using namespace tarnwick::app;
using namespace tarnwick::testing;

namespace {

namespace fs = std::filesystem;

constexpr const char* kHome = "Users/alex";

// Handles events until `done` holds.
bool waitFor(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(kLibraryWaitMs);
    while (!done() && !deadline.hasExpired()) QTest::qWait(20);
    return done();
}

nlohmann::json alphaMac() {
    auto file = [](const std::string& path, const std::string& content) {
        return nlohmann::json{{"path", path}, {"content", content}};
    };
    return {{"apps", {appEntry("Alpha", "com.alphaworks.alpha")}},
            {"files",
             {file("~/Library/Caches/com.alphaworks.alpha/cache.db", "alpha cache"),
              file("~/Library/HTTPStorages/com.alphaworks.alpha/cookies", "cookies"),
              file("~/Library/Application Support/Alpha/state.db", "state")}}};
}

// A view model on `mac` that has inspected Alpha.
struct Inspected {
    BuiltMac mac{alphaMac()};
    TarnwickViewModel vm{mac.host(), libraryOperations()};
    std::string bundle = mac.path("/Applications/Alpha.app");

    bool inspect() {
        if (!waitFor([&] { return !vm.isRefreshingApps(); })) return false;
        vm.inspectApp(q(bundle));
        return waitFor([&] { return !vm.isScanningApp() && vm.currentPlan(); });
    }
    bool uninstall() {
        vm.executeUninstall();
        return waitFor([&] { return !vm.isRemoving() && vm.lastRemovalReport(); });
    }
    std::string relative(const std::string& path) const {
        return path.substr(mac.root().size() + 1);
    }
};

QStringList rowTitles(const QVariantMap& report) {
    QStringList titles;
    for (const auto& row : report.value("rows").toList()) {
        const auto map = row.toMap();
        titles << map.value("title").toString() + ": " + map.value("path").toString();
    }
    titles.sort();
    return titles;
}

}  // namespace

void UserDataFlowTest::putBackFromTheReportCardAfterTheTrashWasPartlyEmptied() {
    Inspected s;
    QVERIFY(s.inspect());
    const TreeSnapshot before = TreeSnapshot::take(s.mac.root());
    const int selected = static_cast<int>(s.vm.selectedUninstallArtifacts().size());
    QVERIFY(selected >= 3);
    QVERIFY(s.uninstall());
    UserDataFlow& data = *s.vm.userData();
    QVERIFY(waitFor([&] { return data.lastRemovalPuttableBack() == selected; }));
    QVERIFY(waitFor([&] { return data.historyEntries().size() == 1; }));
    QCOMPARE(data.historyEntries()[0].toMap().value("subject").toString(), "Alpha");

    // The cache is emptied from the Trash before the user puts back.
    std::string cacheInTrash;
    for (const auto& line : s.vm.lastRemovalReport()->actions)
        if (line.path.ends_with("Caches/com.alphaworks.alpha"))
            cacheInTrash = line.trashedItem->trashPath;
    QVERIFY(!cacheInTrash.empty());
    fs::remove_all(cacheInTrash);

    s.vm.putBackLastRemoval();
    QVERIFY(data.isPuttingBack());
    QVERIFY(waitFor([&] { return !data.isPuttingBack() && data.hasPutBackReport(); }));
    const QVariantMap report = data.putBackReport();
    QCOMPARE(report.value("restoredCount").toInt(), selected - 1);
    QCOMPARE(report.value("refusedCount").toInt(), 1);
    QVERIFY(rowTitles(report).contains(
        "Cannot Put Back: /Users/alex/Library/Caches/com.alphaworks.alpha"));
    QVERIFY(rowTitles(report).contains("Put Back: /Applications/Alpha.app"));
    QCOMPARE(data.lastRemovalPuttableBack(), 0);
    // The app is listed again once the refresh that follows lands.
    QVERIFY(waitFor([&] { return !s.vm.isRefreshingApps() && s.vm.installedAppCount() == 1; }));

    const TreeSnapshot after = TreeSnapshot::take(s.mac.root());
    const auto expected = withHistoryFrom(
        before.withRemoved(std::string(kHome) + "/Library/Caches/com.alphaworks.alpha"), after,
        kHome);
    QCOMPARE(TreeSnapshot::differences(expected, after), "");
}

void UserDataFlowTest::putBackFromTheHistoryAndForget() {
    Inspected s;
    QVERIFY(s.inspect());
    const TreeSnapshot before = TreeSnapshot::take(s.mac.root());
    QVERIFY(s.uninstall());
    s.vm.waitForBackgroundWork();
    UserDataFlow& data = *s.vm.userData();
    QVERIFY(waitFor([&] { return data.historyEntries().size() == 1 && !data.isLoadingHistory(); }));
    const QVariantMap entry = data.historyEntries()[0].toMap();
    QVERIFY(entry.value("readable").toBool());
    QCOMPARE(entry.value("puttableBack").toInt(),
             static_cast<int>(s.vm.lastRemovalReport()->actions.size()) -
                 1);  // the preferences flush cannot go back

    data.putBackHistoryEntry(entry.value("id").toString());
    QVERIFY(waitFor([&] { return !data.isPuttingBack() && data.hasPutBackReport(); }));
    QCOMPARE(data.putBackReport().value("restoredCount").toInt(),
             entry.value("puttableBack").toInt());
    QVERIFY(waitFor([&] {
        return !data.isLoadingHistory() && data.historyEntries().size() == 1 &&
               data.historyEntries()[0].toMap().value("puttableBack").toInt() == 0;
    }));
    const TreeSnapshot after = TreeSnapshot::take(s.mac.root());
    QCOMPARE(TreeSnapshot::differences(withHistoryFrom(before, after, kHome), after), "");

    data.forgetHistoryEntry(entry.value("id").toString());
    QVERIFY(waitFor([&] { return !data.isLoadingHistory() && data.historyEntries().isEmpty(); }));
    QCOMPARE(data.historyProblem(), QString());
}

void UserDataFlowTest::alwaysKeepDropsTheItemAndTheUninstallLeavesIt() {
    Inspected s;
    QVERIFY(s.inspect());
    const std::string storage = s.mac.path("/Users/alex/Library/HTTPStorages/com.alphaworks.alpha");
    auto planned = [&](const std::string& path) {
        for (const auto& artifact : s.vm.editableArtifacts())
            if (artifact.path == path) return true;
        return false;
    };
    QVERIFY(planned(storage));
    s.vm.alwaysKeep(q(storage));
    QVERIFY(!planned(storage));
    QCOMPARE(s.vm.userData()->keptEntries(),
             QStringList{"/Users/alex/Library/HTTPStorages/com.alphaworks.alpha"});
    QCOMPARE(s.vm.userData()->keepNotice(), QString());

    // A fresh inspection leaves it out too; the uninstall leaves it byte for byte.
    s.vm.inspectApp(q(s.bundle));
    QVERIFY(waitFor([&] { return !s.vm.isScanningApp() && s.vm.currentPlan(); }));
    QVERIFY(!planned(storage));
    const TreeSnapshot before = TreeSnapshot::take(s.mac.root());
    QVERIFY(s.uninstall());
    QVERIFY(s.vm.lastRemovalReport()->allSucceeded());
    const TreeSnapshot after = TreeSnapshot::take(s.mac.root());
    const std::string kept = s.relative(storage) + "/cookies";
    QVERIFY(after.contains(kept));
    QCOMPARE(after.at(kept), before.at(kept));

    s.vm.userData()->removeKeptEntry(s.vm.userData()->keptEntries().front());
    QVERIFY(s.vm.userData()->keptEntries().isEmpty());
    s.vm.waitForBackgroundWork();
}
