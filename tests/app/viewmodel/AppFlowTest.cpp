#include "AppFlowTest.h"

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <memory>

#include "ViewModelFixture.h"
#include "app/desktop/DesktopServices.h"
#include "app/viewmodel/TarnwickViewModel.h"
#include "core/inspector/AppInspector.h"

using namespace tarnwick;
using namespace tarnwick::app;
using namespace tarnwick::testing;

namespace {

nlohmann::json twoApps() {
    return {{"apps",
             {appEntry("Alpha", "com.alphaworks.alpha"),
              appEntry("Beta", "com.betasoft.beta"),
              {{"path", "/Applications/Broken.app"}, {"infoPlist", "none"}}}}};
}

std::string appName(const TarnwickViewModel& vm) {
    return vm.currentPlan() ? vm.currentPlan()->inspection.appName : std::string("(none)");
}

// The library's own operations, counting finished plan builds.
LibraryOperations countingOperations(std::shared_ptr<std::atomic<int>> finished) {
    LibraryOperations ops = libraryOperations();
    ops.buildUninstallPlan = [build = ops.buildUninstallPlan, finished](const Host& h,
                                                                        const std::string& p) {
        auto outcome = build(h, p);
        ++*finished;
        return outcome;
    };
    return ops;
}

}  // namespace

void AppFlowTest::startsWithDiscoveryAndDefaults() {
    BuiltMac mac(twoApps());
    TarnwickViewModel vm(mac.host(), libraryOperations());
    QVERIFY(vm.isRefreshingApps());
    QVERIFY(vm.deleteDefaultsDomain());
    QVERIFY(!vm.resetTCCPermissions());
    QVERIFY(!vm.allowOverrideBlockers());
    QCOMPARE(vm.selectedTab(), TarnwickViewModel::AppTab::uninstaller);
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isRefreshingApps(), kLibraryWaitMs);
    QCOMPARE(vm.installedApps(), AppInspector::listInstalledApps(mac.host()));
    QCOMPARE(vm.filteredAppsModel()->rowCount(), vm.installedAppCount());
}

// Discovery's unreadable bundles and folders are named under the list.
void AppFlowTest::applicationsThatCannotBeReadAreNamed() {
    BuiltMac mac(twoApps());
    LibraryOperations ops = libraryOperations();
    ops.listInstalledApps = [list = ops.listInstalledApps, &mac](const Host& host) {
        auto listing = list(host);
        listing.unreadableBundles.push_back(
            {mac.path("/Applications/Closed.app"), "Permission denied"});
        return listing;
    };
    TarnwickViewModel vm(mac.host(), ops);
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isRefreshingApps(), kLibraryWaitMs);
    QCOMPARE(vm.unreadableAppsText(),
             QString("Not listed, cannot be read: /Applications/Closed.app"));
    QCOMPARE(vm.installedAppCount(), 2);

    TarnwickViewModel readable(mac.host(), libraryOperations());
    QTRY_VERIFY_WITH_TIMEOUT(!readable.isRefreshingApps(), kLibraryWaitMs);
    QCOMPARE(readable.unreadableAppsText(), QString());
}

void AppFlowTest::newerInspectionWinsOverAnOlderOneArrivingLate() {
    BuiltMac mac(twoApps());
    HeldCodesign hold(mac, "Alpha.app");
    TarnwickViewModel vm(mac.host(), libraryOperations());
    vm.inspectApp(q(mac.path("/Applications/Alpha.app")));
    QTRY_VERIFY_WITH_TIMEOUT(hold.isHolding(), kLibraryWaitMs);
    vm.inspectApp(q(mac.path("/Applications/Beta.app")));
    QTRY_VERIFY_WITH_TIMEOUT(vm.currentPlan().has_value(), kLibraryWaitMs);
    QCOMPARE(appName(vm), "Beta");
    QVERIFY(!vm.isScanningApp());

    QSignalSpy planChanges(&vm, &TarnwickViewModel::currentPlanChanged);
    QSignalSpy scanningChanges(&vm, &TarnwickViewModel::isScanningAppChanged);
    hold.release();
    vm.waitForBackgroundWork();
    QCoreApplication::processEvents();
    QCOMPARE(appName(vm), "Beta");
    QCOMPARE(planChanges.count(), 0);
    QCOMPARE(scanningChanges.count(), 0);
    QCOMPARE(vm.selectedAppPath(), mac.path("/Applications/Beta.app"));
}

void AppFlowTest::olderResultArrivingFirstLeavesTheNewerInFlight() {
    BuiltMac mac(twoApps());
    HeldCodesign hold(mac, "Beta.app");
    auto finished = std::make_shared<std::atomic<int>>(0);
    TarnwickViewModel vm(mac.host(), countingOperations(finished));
    vm.inspectApp(q(mac.path("/Applications/Alpha.app")));
    vm.inspectApp(q(mac.path("/Applications/Beta.app")));
    // Alpha's plan is built; Beta's is held.
    QTRY_COMPARE_WITH_TIMEOUT(finished->load(), 1, kLibraryWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(hold.isHolding(), kLibraryWaitMs);
    QCoreApplication::processEvents();
    QVERIFY(vm.isScanningApp());
    QVERIFY(!vm.currentPlan());

    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isScanningApp(), kLibraryWaitMs);
    QCOMPARE(appName(vm), "Beta");
}

void AppFlowTest::failedInspectionAfterAGoodOneClearsThePlan() {
    BuiltMac mac(twoApps());
    TarnwickViewModel vm(mac.host(), libraryOperations());
    vm.inspectApp(q(mac.path("/Applications/Alpha.app")));
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isScanningApp(), kLibraryWaitMs);
    QCOMPARE(appName(vm), "Alpha");

    const std::string broken = mac.path("/Applications/Broken.app");
    std::string expected;
    try {
        AppInspector::inspect(mac.host(), broken);
    } catch (const TarnwickError& error) {
        expected = error.description();
    }
    QVERIFY(!expected.empty());
    vm.inspectApp(q(broken));
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isScanningApp(), kLibraryWaitMs);
    QVERIFY(!vm.currentPlan());
    QVERIFY(vm.editableArtifacts().empty());
    // Shown with the simulated Mac's own paths, as the rest of the window shows paths.
    QVERIFY(!vm.scanErrorText().contains(q(mac.root())));
    QCOMPARE(vm.scanErrorText(), q(expected).replace(q(mac.root() + "/"), "/"));
    QVERIFY(vm.scanErrorText().contains("/Applications/Broken.app"));
    QVERIFY(!vm.planInfo().contains("appName"));
}

void AppFlowTest::filterMatchesNameIdentifierAndFolderName_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty") << "" << QStringList{"Alpha", "Beta", "Lumen Draw"};
    QTest::newRow("capitals and spaces") << "  LUMEN \n" << QStringList{"Lumen Draw"};
    QTest::newRow("identifier") << "betasoft" << QStringList{"Beta"};
    QTest::newRow("bundle extension") << "app" << QStringList{"Alpha", "Beta", "Lumen Draw"};
    QTest::newRow("folder name") << "draw.a" << QStringList{"Lumen Draw"};
    QTest::newRow("nothing") << "zzz" << QStringList{};
}

void AppFlowTest::filterMatchesNameIdentifierAndFolderName() {
    QFETCH(QString, query);
    QFETCH(QStringList, names);
    static BuiltMac mac(nlohmann::json{
        {"apps",
         {appEntry("Alpha", "com.alphaworks.alpha"), appEntry("Beta", "com.betasoft.beta"),
          appEntry("Lumen Draw", "com.lumenworks.draw")}}});
    TarnwickViewModel vm(mac.host(), libraryOperations());
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isRefreshingApps(), kLibraryWaitMs);
    vm.setSearchQuery(query);
    QStringList shown;
    for (const auto& app : vm.filteredApps()) shown << q(app.name);
    QCOMPARE(shown, names);
    QCOMPARE(vm.filteredAppsModel()->rowCount(), names.size());
    QCOMPARE(vm.installedAppCount(), 3);  // the footer counts all
}

namespace {

// A plan with the given artifacts for an inspected bundle.
LibraryOperations withArtifacts(std::vector<DiscoveredArtifact> artifacts) {
    LibraryOperations ops = libraryOperations();
    ops.buildUninstallPlan = [build = ops.buildUninstallPlan, artifacts](const Host& h,
                                                                         const std::string& p) {
        PlanOutcome outcome = build(h, p);
        if (auto* plan = std::get_if<UninstallPlan>(&outcome)) plan->artifacts = artifacts;
        return outcome;
    };
    return ops;
}

}  // namespace

void AppFlowTest::toggleFlipsExceptSystemItems() {
    BuiltMac mac(twoApps());
    const std::string cache = mac.path("/Users/alex/Library/Caches/com.alphaworks.alpha");
    const std::string system = mac.path("/Library/Application Support/Alpha");
    TarnwickViewModel vm(mac.host(),
                         withArtifacts({artifact(cache, SafetyTier::standard, 100),
                                        artifact(system, SafetyTier::manualSystem, 50)}));
    vm.inspectApp(q(mac.path("/Applications/Alpha.app")));
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isScanningApp(), kLibraryWaitMs);
    QCOMPARE(vm.selectedUninstallBytes(), 100);
    QCOMPARE(vm.localArtifacts()->count(), 1);
    QCOMPARE(vm.systemArtifacts()->count(), 1);

    vm.toggleArtifact(q(system));
    QVERIFY(!vm.editableArtifacts()[1].selected);
    vm.toggleArtifact(q(cache));
    QCOMPARE(vm.selectedUninstallArtifacts().size(), 0u);
    QCOMPARE(
        vm.localArtifacts()->data(vm.localArtifacts()->index(0), ArtifactListModel::SelectedRole),
        false);
    vm.toggleArtifact(q(cache));
    QCOMPARE(vm.selectedUninstallArtifacts().size(), 1u);
    QVERIFY(vm.currentPlan()->artifacts[0].selected);  // the plan itself is never edited
    vm.toggleArtifact(QStringLiteral("/not/in/the/plan"));
    QCOMPARE(vm.selectedUninstallBytes(), 100);

    vm.setAllowOverrideBlockers(true);
    vm.inspectApp(q(mac.path("/Applications/Alpha.app")));
    QVERIFY(!vm.allowOverrideBlockers());
}

void AppFlowTest::uninstallDropsSucceededRowsAndKeepsFailedOnesSelected() {
    BuiltMac mac(twoApps());
    const std::string bundle = mac.path("/Applications/Alpha.app");
    const std::string cache = mac.path("/Users/alex/Library/Caches/com.alphaworks.alpha");
    const std::string prefs =
        mac.path("/Users/alex/Library/Preferences/com.alphaworks.alpha.plist");
    LibraryOperations ops = withArtifacts({artifact(cache, SafetyTier::standard, 10),
                                           artifact(prefs, SafetyTier::standard, 20),
                                           artifact(bundle, SafetyTier::standard, 30)});
    std::vector<std::string> received;
    bool allowSeen = true, deleteDefaultsSeen = false;
    ops.executeUninstall = [&](const Host&, const UninstallPlan&,
                               const std::vector<DiscoveredArtifact>& sel, bool allow,
                               bool deleteDefaults, bool) {
        for (const auto& a : sel) received.push_back(a.path);
        allowSeen = allow;
        deleteDefaultsSeen = deleteDefaults;
        std::filesystem::remove_all(bundle);
        return reportOf({cache, bundle}, {prefs});
    };
    TarnwickViewModel vm(mac.host(), ops);
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isRefreshingApps(), kLibraryWaitMs);
    vm.inspectApp(q(bundle));
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isScanningApp(), kLibraryWaitMs);

    vm.executeUninstall();
    QVERIFY(vm.isRemoving());
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isRemoving(), kLibraryWaitMs);
    QCOMPARE(received, (std::vector<std::string>{cache, prefs, bundle}));
    QVERIFY(!allowSeen);
    QVERIFY(deleteDefaultsSeen);
    QVERIFY(vm.lastRemovalReport().has_value());
    QCOMPARE(vm.editableArtifacts().size(), 1u);
    QCOMPARE(vm.editableArtifacts()[0].path, prefs);
    QVERIFY(vm.editableArtifacts()[0].selected);
    // The row leaves the list at once, before any refresh.
    for (const auto& app : vm.installedApps()) QVERIFY(app.path != bundle);
    QCOMPARE(vm.selectedAppPath(), bundle);
    QVERIFY(vm.removalReportInfo().value("permissionProblem").toBool());
    // The refresh that follows keeps the selection and the report.
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isRefreshingApps(), kLibraryWaitMs);
    QVERIFY(vm.lastRemovalReport().has_value());
    QVERIFY(vm.currentPlan().has_value());
}

void AppFlowTest::rescanOfAVanishedBundleClearsTheSelection() {
    BuiltMac mac(twoApps());
    TarnwickViewModel vm(mac.host(), libraryOperations());
    const std::string bundle = mac.path("/Applications/Alpha.app");
    vm.inspectApp(q(bundle));
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isScanningApp(), kLibraryWaitMs);
    QVERIFY(vm.currentPlan());
    std::filesystem::remove_all(bundle);
    vm.rescanCurrentApp();
    QVERIFY(!vm.selectedAppPath());
    QVERIFY(!vm.currentPlan());
    QVERIFY(vm.isRefreshingApps());
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isRefreshingApps(), kLibraryWaitMs);
    QCOMPARE(vm.installedAppCount(), 1);
}

void AppFlowTest::settingsPanesAreNamedWhereTheyCannotOpen() {
    BuiltMac mac(twoApps());
    DesktopServices desktop(mac.host());
    TarnwickViewModel vm(mac.host(), libraryOperations());
    vm.setDesktopServices(&desktop);
    vm.openFullDiskAccessSettings();
    QVERIFY(desktop.notice().contains("Full Disk Access"));
    QVERIFY(desktop.notice().contains(TarnwickViewModel::fullDiskAccessURL()));
    vm.openAppManagementSettings();
    QVERIFY(desktop.notice().contains("App Management"));
    vm.openLoginItemsSettings();
    QVERIFY(desktop.notice().contains("Login Items"));
}
