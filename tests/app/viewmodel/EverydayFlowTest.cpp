/*
 * Runs the view model on a BuiltMac simulated host with the real library operations, waiting on
 * signal spies for background results. waitUntil loops on a spy until a condition holds or a
 * deadline passes. waitForMeasuredList blocks until discovery has listed the apps and every size
 * is known. The tests cover a bundle renamed into the home Trash being offered for review and then
 * cleaned up without moving the bundle, and arrivals that must not be offered. They also cover
 * sort order by size, persisting the order through QSettings across AppEngine instances, and reset
 * moving data to the Trash while the app stays.
 */
#include "EverydayFlowTest.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "TreeSnapshot.h"
#include "ViewModelFixture.h"
#include "app/AppEngine.h"
#include "app/viewmodel/TarnwickViewModel.h"

using namespace tarnwick;
using namespace tarnwick::app;
using namespace tarnwick::testing;
namespace fs = std::filesystem;

namespace {

// The condition is checked before each wait because the state may already hold. Each wait uses
// only the time left; on an expired deadline or a timed-out wait, done is checked once more and
// its answer returned. Example: with 100 ms left, spy.wait(100) either wakes on a signal and loops
// to recheck, or times out and the result is done().
bool waitUntil(QSignalSpy& spy, const std::function<bool()>& done, int ms = kLibraryWaitMs) {
    const QDeadlineTimer deadline(ms);
    while (!done())
        if (deadline.hasExpired() || !spy.wait(static_cast<int>(deadline.remainingTime())))
            return done();
    return true;
}

// Two applications, one with data of its own.
nlohmann::json twoApps() {
    nlohmann::json big = appEntry("Bigger", "com.bigger.app");
    // 300000 bytes make Bigger clearly larger than Alpha, so the size order puts it first and its
    // size text reads in KB.
    big["files"] = {{{"path", "Contents/Resources/blob"}, {"content", std::string(300000, 'b')}}};
    // Alpha's two files, one cache folder named by bundle ID and one Application Support folder
    // named by app, are the two items later selected for uninstall and counted for reset.
    return {{"apps", {appEntry("Alpha", "com.alphaworks.alpha"), big}},
            {"files",
             {{{"path", "~/Library/Caches/com.alphaworks.alpha/cache.db"}, {"content", "cache"}},
              {{"path", "~/Library/Application Support/Alpha/doc"}, {"content", "doc"}}}}};
}

// Waits for the first list and for its sizes.
void waitForMeasuredList(TarnwickViewModel& vm) {
    // The spy exists before the first check, so a signal sent between a check and the next wait is
    // still caught. Sizes arrive after the list, hence the second condition.
    QSignalSpy apps(&vm, &TarnwickViewModel::installedAppsChanged);
    QVERIFY(waitUntil(apps, [&] {
        return !vm.installedApps().empty() &&
               std::all_of(vm.installedApps().begin(), vm.installedApps().end(),
                           [](const InstalledApp& a) { return a.sizeBytes.has_value(); });
    }));
}

}  // namespace

void EverydayFlowTest::aBundleMovedIntoTheTrashIsOfferedForReview() {
    BuiltMac mac(twoApps());
    TarnwickViewModel vm(mac.host(), libraryOperations());
    waitForMeasuredList(vm);
    QVERIFY(!vm.hasTrashedAppOffer());
    QSignalSpy offered(&vm, &TarnwickViewModel::trashedAppOfferChanged);

    // As the Finder does it: one rename into the home's Trash.
    const std::string trashed = mac.host().homePath(".Trash/Alpha.app");
    QElapsedTimer clock;
    clock.start();
    fs::rename(mac.path("/Applications/Alpha.app"), trashed);
    // Told by the file system, not found by polling; how soon is printed, not asserted (a busy
    // machine under the sanitizers is no measure of speed).
    QVERIFY(waitUntil(
        offered, [&] { return vm.hasTrashedAppOffer(); }, 10000));
    qInfo("offered %lld ms after the move", static_cast<long long>(clock.elapsed()));
    QCOMPARE(vm.trashedAppOffer()->path, trashed);
    QCOMPARE(vm.trashedAppOfferInfo().value("name").toString(), QString("Alpha"));

    // Reviewing it: the plan of what it left, without the bundle, which never moves again.
    QSignalSpy scanning(&vm, &TarnwickViewModel::isScanningAppChanged);
    vm.reviewTrashedApp();
    // Reviewing takes the offer away at once, before the scan has finished.
    QVERIFY(!vm.hasTrashedAppOffer());
    QVERIFY(waitUntil(scanning, [&] { return !vm.isScanningApp() && vm.currentPlan(); }));
    QVERIFY(vm.currentPlan()->bundleInTrash);
    QCOMPARE(vm.planInfo().value("bundleInTrash").toBool(), true);
    // No artifact is the bundle itself, since it already sits in the Trash; Alpha's cache and
    // support folder are what remain, hence two selected.
    for (const auto& a : vm.editableArtifacts()) QVERIFY(a.category != ArtifactCategory::appBundle);
    QCOMPARE(vm.selectedUninstallCount(), 2);

    QSignalSpy removing(&vm, &TarnwickViewModel::isRemovingChanged);
    vm.executeUninstall();
    QVERIFY(waitUntil(removing, [&] { return !vm.isRemoving(); }));
    QVERIFY(vm.lastRemovalReport()->allSucceeded());
    // The trashed bundle is left as it was, while the cache folder is gone.
    QVERIFY(fs::exists(trashed + "/Contents/Info.plist"));
    QVERIFY(!fs::exists(mac.host().homePath("Library/Caches/com.alphaworks.alpha")));

    // A bundle the window's own uninstall moves to the Trash is not offered back.
    vm.inspectApp(q(mac.path("/Applications/Bigger.app")));
    QVERIFY(waitUntil(scanning, [&] { return !vm.isScanningApp() && vm.currentPlan(); }));
    // Bigger is still in /Applications, so its plan is for a bundle not yet in the Trash, and this
    // uninstall moves it there.
    QVERIFY(!vm.currentPlan()->bundleInTrash);
    vm.executeUninstall();
    QVERIFY(waitUntil(removing, [&] { return !vm.isRemoving(); }));
    QVERIFY(vm.lastRemovalReport()->allSucceeded());
    // 1.5 s without the signal, then draining background work and queued events, shows that the
    // window's own move produced no offer.
    QVERIFY(!offered.wait(1500));
    vm.waitForBackgroundWork();
    QCoreApplication::processEvents();
    QVERIFY(!vm.hasTrashedAppOffer());
}

void EverydayFlowTest::nothingIsOfferedForWhatIsNotAnApplication() {
    BuiltMac mac(twoApps());
    TarnwickViewModel vm(mac.host(), libraryOperations());
    waitForMeasuredList(vm);
    QSignalSpy offered(&vm, &TarnwickViewModel::trashedAppOfferChanged);
    const std::string trash = mac.host().homePath(".Trash");
    // Near misses only: a plain file with the .app suffix, a folder with just an empty Contents, a
    // symlink to a real bundle, a text file, and a real app moved to the Desktop rather than the
    // Trash.
    std::ofstream(trash + "/Fake.app") << "a file named like a bundle";
    fs::create_directories(trash + "/Empty.app/Contents");
    fs::create_directory_symlink(mac.path("/Applications/Bigger.app"), trash + "/Link.app");
    std::ofstream(trash + "/notes.txt") << "not an app at all";
    fs::create_directories(mac.host().homePath("Desktop"));
    fs::rename(mac.path("/Applications/Alpha.app"), mac.host().homePath("Desktop/Alpha.app"));
    // Every arrival is judged on the pool; give them time to be (wrongly) offered.
    QTest::qWait(1500);
    vm.waitForBackgroundWork();
    QCoreApplication::processEvents();
    QVERIFY(!vm.hasTrashedAppOffer());

    // A Trash that is a link: whatever lands behind it is not in the Mac's Trash.
    const std::string elsewhere = mac.host().homePath("Elsewhere");
    // The Trash becomes a symlink to another folder. A second view model is built only after the
    // swap, so it sees the link from the start.
    fs::rename(trash, elsewhere);
    fs::create_directory_symlink(elsewhere, trash);
    TarnwickViewModel linked(mac.host(), libraryOperations());
    QSignalSpy linkedOffered(&linked, &TarnwickViewModel::trashedAppOfferChanged);
    fs::rename(mac.host().homePath("Desktop/Alpha.app"), elsewhere + "/Alpha.app");
    QVERIFY(!linkedOffered.wait(1500));
    linked.waitForBackgroundWork();
    QCoreApplication::processEvents();
    QVERIFY(!linked.hasTrashedAppOffer());
    QVERIFY(!vm.hasTrashedAppOffer());
    // The first view model never emitted an offer through either phase.
    QCOMPARE(offered.count(), 0);
}

void EverydayFlowTest::sizesArriveAfterTheListAndTheOrderFollowsTheChoice() {
    BuiltMac mac(twoApps());
    TarnwickViewModel vm(mac.host(), libraryOperations());
    // The order is name before any list has arrived.
    QCOMPARE(vm.appSortOrder(), QString("name"));
    waitForMeasuredList(vm);
    auto names = [&] {
        QStringList list;
        auto* model = vm.filteredAppsModel();
        for (int row = 0; row < model->rowCount(); ++row)
            list << model->data(model->index(row), InstalledAppListModel::NameRole).toString();
        return list;
    };
    QCOMPARE(names(), (QStringList{"Alpha", "Bigger"}));
    auto* model = vm.filteredAppsModel();
    // In name order, row 1 is Bigger.
    const QString biggerSize =
        model->data(model->index(1), InstalledAppListModel::SizeTextRole).toString();
    QVERIFY2(biggerSize.endsWith("KB"), qPrintable(biggerSize));

    QSignalSpy order(&vm, &TarnwickViewModel::appSortOrderChanged);
    vm.setAppSortOrder("size");
    // One change signal for a valid order; an unknown name is ignored and the previous order kept.
    QCOMPARE(order.count(), 1);
    QCOMPARE(names(), (QStringList{"Bigger", "Alpha"}));
    vm.setAppSortOrder("nonsense");
    QCOMPARE(vm.appSortOrder(), QString("size"));

    // Once planned, the row adds the size with the app's data.
    QSignalSpy scanning(&vm, &TarnwickViewModel::isScanningAppChanged);
    vm.inspectApp(q(mac.path("/Applications/Alpha.app")));
    QVERIFY(waitUntil(scanning, [&] { return !vm.isScanningApp() && vm.currentPlan(); }));
    // Looked up by path because the size order now puts Alpha second.
    const int alphaRow = model->rowOfPath(q(mac.path("/Applications/Alpha.app")));
    const QString alphaSize =
        model->data(model->index(alphaRow), InstalledAppListModel::SizeTextRole).toString();
    // After planning, the size text holds a middle dot and a part mentioning data. The part before
    // the dot must equal the plan's appSizeText.
    QVERIFY2(alphaSize.contains(" with data") && alphaSize.contains(QChar(0x00B7)),
             qPrintable(alphaSize));
    QCOMPARE(vm.planInfo().value("appSizeText").toString(),
             alphaSize.section(QChar(0x00B7), 0, 0).trimmed());
}

void EverydayFlowTest::resetMovesTheDataAndKeepsTheApp() {
    BuiltMac mac(twoApps());
    TarnwickViewModel vm(mac.host(), libraryOperations());
    // Reset is possible before any app has been inspected.
    QVERIFY(vm.canReset());
    QSignalSpy scanning(&vm, &TarnwickViewModel::isScanningAppChanged);
    const std::string alpha = mac.path("/Applications/Alpha.app");
    vm.inspectApp(q(alpha));
    QVERIFY(waitUntil(scanning, [&] { return !vm.isScanningApp() && vm.currentPlan(); }));
    // The two items are Alpha's cache and Application Support folders, and nothing blocks
    // resetting them.
    QCOMPARE(vm.resetInfo().value("count").toInt(), 2);
    QCOMPARE(vm.resetInfo().value("blocked").toBool(), false);
    // Snapshot of the whole simulated tree; the expected tree is derived from it by applying each
    // reported move.
    const auto before = TreeSnapshot::take(mac.root());

    QSignalSpy removing(&vm, &TarnwickViewModel::isRemovingChanged);
    vm.resetApp();
    QVERIFY(vm.isRemoving());
    QVERIFY(waitUntil(removing, [&] { return !vm.isRemoving(); }));
    QVERIFY(vm.lastRemovalReport()->allSucceeded());
    TreeSnapshot expected = before;
    // For each action that went to the Trash, the root and its following slash are cut from both
    // paths to match the snapshot's relative paths. Example: with root /tmp/m, /tmp/m/Users/x
    // becomes Users/x.
    for (const auto& line : vm.lastRemovalReport()->actions)
        if (line.trashedItem)
            expected =
                expected.withMoved(line.path.substr(mac.root().size() + 1),
                                   line.trashedItem->trashPath.substr(mac.root().size() + 1));
    // An empty difference means the reported moves are the only changes on disk.
    QCOMPARE(TreeSnapshot::differences(expected, TreeSnapshot::take(mac.root())), "");
    QVERIFY(fs::exists(alpha + "/Contents/Info.plist"));
    // After the reset nothing is left to reset, yet the app is still listed below.
    QCOMPARE(vm.resetInfo().value("count").toInt(), 0);
    QVERIFY(std::any_of(vm.installedApps().begin(), vm.installedApps().end(),
                        [&](const InstalledApp& a) { return a.path == alpha; }));
}

void EverydayFlowTest::theListOrderIsKeptBetweenLaunches() {
    // The test's own settings folder, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    // Cleared first so a value left by an earlier run cannot change what the first engine reads.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Tarnwick", "tarnwick").clear();
    BuiltMac mac(twoApps());
    {
        AppEngine first(mac.host(), libraryOperations());
        QCOMPARE(first.viewModel().appSortOrder(), QString("name"));
        first.viewModel().setAppSortOrder("used");
        // Background work is drained before the engine goes out of scope, so the next engine can
        // read the stored order.
        first.viewModel().waitForBackgroundWork();
    }
    {
        AppEngine second(mac.host(), libraryOperations());
        QCOMPARE(second.viewModel().appSortOrder(), QString("used"));
        second.viewModel().setAppSortOrder("name");
        second.viewModel().waitForBackgroundWork();
    }
    AppEngine third(mac.host(), libraryOperations());
    // Going back to name is stored too, not only orders other than the starting one.
    QCOMPARE(third.viewModel().appSortOrder(), QString("name"));
    third.viewModel().waitForBackgroundWork();
    // Cleared again so later runs start from the default.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Tarnwick", "tarnwick").clear();
}
