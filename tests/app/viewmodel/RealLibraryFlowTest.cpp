#include "RealLibraryFlowTest.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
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

// Handles events until `done` holds, waking on each emission `spy` records.
bool waitUntil(QSignalSpy& spy, const std::function<bool()>& done) {
    const QDeadlineTimer deadline(kLibraryWaitMs);
    while (!done())
        if (deadline.hasExpired() || !spy.wait(static_cast<int>(deadline.remainingTime())))
            return done();
    return true;
}

// One installed application with data of its own, and the traces of two
// vendors whose applications are gone.
nlohmann::json macWithTwoGoneVendors() {
    auto file = [](const std::string& path, const std::string& content) {
        return nlohmann::json{{"path", path}, {"content", content}};
    };
    return {{"apps", {appEntry("Alpha", "com.alphaworks.alpha")}},
            {"files",
             {file("~/Library/Caches/com.alphaworks.alpha/cache.db", "alpha cache"),
              file("~/Library/Caches/com.gonesoft.editor/cache.db", std::string(5000, 'g')),
              file("~/Library/Application Support/Gonesoft/documents/draft.txt", "a draft"),
              file("~/Library/Caches/org.oldtools.viewer/thumbs.bin", std::string(3000, 'o')),
              file("~/Library/Logs/org.oldtools.viewer/viewer.log", "started\n")}}};
}

const OrphanGroup* findGroup(const std::vector<OrphanGroup>& groups,
                             const std::string& identifier) {
    auto found = std::find_if(groups.begin(), groups.end(),
                              [&](const OrphanGroup& g) { return g.identifier == identifier; });
    return found == groups.end() ? nullptr : &*found;
}

QString describe(const std::vector<OrphanGroup>& groups) {
    QString out;
    for (const auto& g : groups) {
        out += q(g.identifier) + ":";
        for (const auto& item : g.items) out += " " + q(item.path);
        out += "\n";
    }
    return out;
}

// `before` with each of `moved` (paths relative to the Mac's root) found in the
// user's Trash under its own name, and the Trash folder as it is now.
TreeSnapshot movedToTrash(const TreeSnapshot& before, const TreeSnapshot& after,
                          const std::vector<std::string>& moved) {
    const std::string trash = "Users/alex/.Trash";
    TreeSnapshot expected = before;
    if (!before.contains(trash) && after.contains(trash))
        expected = expected.withEntry(trash, after.at(trash));
    for (const auto& path : moved)
        expected =
            expected.withMoved(path, trash + "/" + std::filesystem::path(path).filename().string());
    return expected;
}

}  // namespace

void RealLibraryFlowTest::leftoverScanRemovalAndRescan() {
    BuiltMac mac(macWithTwoGoneVendors());
    TarnwickViewModel vm(mac.host(), libraryOperations());
    QSignalSpy scanning(&vm, &TarnwickViewModel::isScanningOrphansChanged);
    QSignalSpy removing(&vm, &TarnwickViewModel::isRemovingChanged);
    const TreeSnapshot untouched = TreeSnapshot::take(mac.root());

    vm.scanForOrphans();
    QVERIFY(vm.isScanningOrphans());
    QVERIFY(waitUntil(scanning, [&] { return !vm.isScanningOrphans(); }));
    QCOMPARE(TreeSnapshot::differences(untouched, TreeSnapshot::take(mac.root())), "");
    QCOMPARE(vm.orphanGroupCount(), 2);
    const OrphanGroup* gonesoft = findGroup(vm.orphanGroups(), "com.gonesoft");
    const OrphanGroup* oldtools = findGroup(vm.orphanGroups(), "org.oldtools");
    QVERIFY2(gonesoft && oldtools, qPrintable(describe(vm.orphanGroups())));
    QCOMPARE(gonesoft->items.size(), 2u);
    QCOMPARE(oldtools->items.size(), 2u);
    QCOMPARE(vm.orphanResult()->installedAppCount, 1);
    QCOMPARE(vm.filteredOrphanGroupsModel()->rowCount(), 6);  // two headers, four items
    QCOMPARE(vm.selectedOrphanCount(), 0);

    vm.toggleOrphanGroup("com.gonesoft", true);
    QCOMPARE(vm.selectedOrphanCount(), 2);
    std::vector<std::string> chosen;
    for (const auto& item : gonesoft->items) chosen.push_back(item.path);
    const std::int64_t chosenBytes = vm.selectedOrphanBytes();
    QVERIFY(chosenBytes >= 5000);

    vm.trashSelectedOrphans();
    QVERIFY(vm.isRemoving());
    QVERIFY(waitUntil(removing, [&] { return !vm.isRemoving(); }));

    // The report names every item as moved to the Trash.
    QVERIFY(vm.lastOrphanRemovalReport());
    const RemovalReport& report = *vm.lastOrphanRemovalReport();
    QVERIFY(report.allSucceeded());
    QCOMPARE(report.bytesReclaimed, chosenBytes);
    QStringList reported, wanted;
    for (const auto& action : report.actions) {
        QCOMPARE(q(action.action), "Move to Trash");
        reported << q(action.path);
    }
    for (const auto& path : chosen) wanted << q(path);
    reported.sort();
    wanted.sort();
    QCOMPARE(reported, wanted);
    QCOMPARE(vm.orphanRemovalReportInfo().value("actions").toList().size(), 2);

    // The group is gone from the list; the other stays, unselected.
    QCOMPARE(vm.orphanGroupCount(), 1);
    QCOMPARE(q(vm.orphanGroups()[0].identifier), "org.oldtools");
    QCOMPARE(vm.selectedOrphanCount(), 0);
    QCOMPARE(vm.filteredOrphanGroupsModel()->rowCount(), 3);

    // On disk: exactly the two items moved into the Trash, unchanged.
    std::vector<std::string> relative;
    for (const auto& path : chosen) relative.push_back(path.substr(mac.root().size() + 1));
    const TreeSnapshot after = TreeSnapshot::take(mac.root());
    QCOMPARE(
        TreeSnapshot::differences(
            withHistoryFrom(movedToTrash(untouched, after, relative), after, "Users/alex"), after),
        "");

    vm.scanForOrphans();
    QVERIFY(!vm.lastOrphanRemovalReport());
    QVERIFY(waitUntil(scanning, [&] { return !vm.isScanningOrphans(); }));
    QVERIFY2(!findGroup(vm.orphanGroups(), "com.gonesoft"),
             qPrintable(describe(vm.orphanGroups())));
    QVERIFY(findGroup(vm.orphanGroups(), "org.oldtools"));
    QCOMPARE(vm.orphanGroupCount(), 1);
}

void RealLibraryFlowTest::uninstallMovesOnlyTheSelectionAndDropsTheApp() {
    nlohmann::json description = macWithTwoGoneVendors();
    description["apps"].push_back(appEntry("Beta", "com.betasoft.beta"));
    BuiltMac mac(description);
    TarnwickViewModel vm(mac.host(), libraryOperations());
    QSignalSpy refreshing(&vm, &TarnwickViewModel::isRefreshingAppsChanged);
    QSignalSpy inspecting(&vm, &TarnwickViewModel::isScanningAppChanged);
    QSignalSpy removing(&vm, &TarnwickViewModel::isRemovingChanged);
    QVERIFY(waitUntil(refreshing, [&] { return !vm.isRefreshingApps(); }));
    QCOMPARE(vm.installedAppCount(), 2);
    const TreeSnapshot untouched = TreeSnapshot::take(mac.root());

    const std::string bundle = mac.path("/Applications/Alpha.app");
    vm.inspectApp(q(bundle));
    QVERIFY(waitUntil(inspecting, [&] { return !vm.isScanningApp(); }));
    QVERIFY2(vm.currentPlan(), qPrintable(vm.scanErrorText()));
    QCOMPARE(q(vm.currentPlan()->inspection.bundleID), "com.alphaworks.alpha");
    QCOMPARE(TreeSnapshot::differences(untouched, TreeSnapshot::take(mac.root())), "");
    QStringList selected;
    for (const auto& artifact : vm.selectedUninstallArtifacts()) selected << q(artifact.path);
    selected.sort();
    QCOMPARE(
        selected,
        QStringList({q(bundle), q(mac.path("/Users/alex/Library/Caches/com.alphaworks.alpha"))}));

    vm.executeUninstall();
    QVERIFY(vm.isRemoving());
    QVERIFY(waitUntil(removing, [&] { return !vm.isRemoving(); }));
    QVERIFY(vm.lastRemovalReport());
    QVERIFY(vm.lastRemovalReport()->allSucceeded());
    QVERIFY(vm.removalReportInfo().value("allSucceeded").toBool());
    QVERIFY(vm.editableArtifacts().empty());
    // The app leaves the list at once, before the refresh that follows.
    QVERIFY(vm.isRefreshingApps());
    QCOMPARE(vm.filteredAppsModel()->rowOfPath(q(bundle)), -1);
    QVERIFY(waitUntil(refreshing, [&] { return !vm.isRefreshingApps(); }));
    QCOMPARE(vm.installedAppCount(), 1);
    QCOMPARE(q(vm.installedApps()[0].bundleID), "com.betasoft.beta");
    QCOMPARE(q(vm.selectedAppPath().value_or("")), q(bundle));  // the report stays on screen

    const TreeSnapshot after = TreeSnapshot::take(mac.root());
    QCOMPARE(TreeSnapshot::differences(
                 withHistoryFrom(movedToTrash(untouched, after,
                                              {"Applications/Alpha.app",
                                               "Users/alex/Library/Caches/com.alphaworks.alpha"}),
                                 after, "Users/alex"),
                 after),
             "");
}
