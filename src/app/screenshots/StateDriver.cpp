#include "app/screenshots/StateDriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/probe/LayoutCheck.h"
#include "core/remover/AppReset.h"
#include "core/system/FullDiskAccess.h"

namespace tarnwick::app {

struct WorkGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool isOpen = false;
    void wait() {
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return isOpen; });
    }
    void open() {
        std::lock_guard lock(mutex);
        isOpen = true;
        opened.notify_all();
    }
};

namespace {

const char* kPlanApp = "/Applications/Harborline VPN.app";

// What a plan for the sample application shows beyond the inspection.
void addSampleFindings(const Host& host, UninstallPlan& plan) {
    const std::string id = plan.inspection.bundleID;
    auto add = [&](std::string path, ArtifactCategory category, SafetyTier tier, std::int64_t size,
                   std::string matchedBy) {
        DiscoveredArtifact a;
        a.path = std::move(path);
        a.category = category;
        a.safetyTier = tier;
        a.selected = tier == SafetyTier::standard;
        a.sizeBytes = size;
        a.matchedBy = std::move(matchedBy);
        plan.artifacts.push_back(a);
    };
    if (plan.artifacts.empty()) {
        add(host.homePath("Library/LaunchAgents/" + id + ".agent.plist"),
            ArtifactCategory::userLaunchAgent, SafetyTier::standard, 4096, "Label matches " + id);
        add(host.homePath("Library/Caches/" + id), ArtifactCategory::userData, SafetyTier::standard,
            18'400'000, "Name equals bundle ID");
        add(host.homePath("Library/Preferences/" + id + ".plist"), ArtifactCategory::userData,
            SafetyTier::standard, 8192, "Name starts with bundle ID");
        add(host.homePath("Library/Group Containers/group." + id), ArtifactCategory::groupContainer,
            SafetyTier::sharedReview, 2'100'000, "Exact app group from entitlements");
        add(host.path("/Library/Application Support/" + plan.inspection.appName),
            ArtifactCategory::systemLibrary, SafetyTier::manualSystem, 52'000'000,
            "Name equals app name");
        add(plan.inspection.appPath, ArtifactCategory::appBundle, SafetyTier::standard,
            plan.inspection.appSizeBytes, "The application bundle");
    }
    if (plan.runningProcesses.empty())
        plan.runningProcesses = {
            {4242, plan.inspection.appPath + "/Contents/MacOS/" + plan.inspection.appName}};
    if (plan.coverageWarnings.empty())
        plan.coverageWarnings = {{host.homePath("Library/Mail"), "Operation not permitted"},
                                 {host.homePath("Library/Safari"), "Operation not permitted"}};
    if (plan.advisory.pkgReceipts.empty())
        plan.advisory.pkgReceipts = {id + ".pkg", id + ".helper.pkg"};
}

// The first selected item fails unless `allSucceed`.
RemovalReport sampleUninstallReport(const UninstallPlan& plan,
                                    const std::vector<DiscoveredArtifact>& selected,
                                    bool allSucceed) {
    RemovalReport report;
    for (const auto& a : selected) {
        const bool fails = !allSucceed && &a == &selected.front();
        report.actions.emplace_back(a.path, fails ? "Unload LaunchAgent" : "Moved to Trash", !fails,
                                    fails ? "Operation not permitted" : "~/.Trash");
        if (!fails) {
            ++report.verifiedAbsentCount;
            report.bytesReclaimed += a.sizeBytes;
        } else {
            report.lingeringPaths.push_back(a.path);
        }
    }
    (void)plan;
    return report;
}

OrphanScanResult sampleScan(const Host& host) {
    auto item = [&](std::string path, std::int64_t size, OrphanItemKind kind = OrphanItemKind::file,
                    bool admin = false, std::optional<std::string> title = std::nullopt) {
        OrphanItem i;
        i.path = std::move(path);
        i.sizeBytes = size;
        i.kind = kind;
        i.requiresAdmin = admin;
        i.displayTitle = std::move(title);
        i.matchedBy = kind == OrphanItemKind::file ? "Vendor domain of an uninstalled app"
                                                   : "Identifier prefix";
        return i;
    };
    auto group = [](std::string id, std::string name, std::vector<OrphanItem> items) {
        OrphanGroup g{std::move(id), std::move(name), orphanConfidenceText(items.size()),
                      std::move(items)};
        return g;
    };
    OrphanScanResult r;
    r.installedAppCount = 21;
    r.groups = {
        group("com.vellumsoft", "Vellumsoft",
              {item(host.homePath("Library/Application Support/Vellum Writer"), 48'200'000),
               item(host.homePath("Library/Caches/com.vellumsoft.writer"), 131'000'000),
               item(host.homePath("Library/Preferences/com.vellumsoft.writer.plist"), 4096),
               item("pkg:com.vellumsoft.writer.pkg", 0, OrphanItemKind::pkgReceipt, true,
                    "com.vellumsoft.writer.pkg")}),
        group("io.quaystack.sync", "Quaystack Sync",
              {item(host.homePath("Library/Containers/io.quaystack.sync"), 9'800'000),
               item("keychain:genp:io.quaystack.sync:alex", 0, OrphanItemKind::keychainGeneric,
                    false, "Quaystack Sync — alex")}),
        group("net.emberline.capture", "Emberline Capture",
              {item(host.path("/Library/LaunchDaemons/net.emberline.capture.helper.plist"), 4096,
                    OrphanItemKind::file, true),
               item("lsreg:/Applications/Emberline Capture.app", 0,
                    OrphanItemKind::launchServicesRegistration, false, "Emberline Capture.app")}),
    };
    r.coverageWarnings = {{host.homePath("Library/Mail"), "Operation not permitted"}};
    return r;
}

RemovalReport sampleOrphanReport(const std::vector<OrphanItem>& items) {
    RemovalReport report;
    for (const auto& i : items) {
        const bool fails = i.kind == OrphanItemKind::pkgReceipt;
        report.actions.emplace_back(i.path, fails ? "Forget Receipt" : "Moved to Trash", !fails,
                                    fails ? "Administrator prompt was cancelled" : "~/.Trash");
        if (!fails) {
            ++report.verifiedAbsentCount;
            report.bytesReclaimed += i.sizeBytes;
        }
    }
    return report;
}

}  // namespace

bool waitUntil(const std::function<bool()>& done, double seconds) {
    QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

StateDriver::StateDriver(Host host, QObject* parent)
    : QObject(parent), host_(std::move(host)), desktop_(host_) {
    renew(libraryOperations());
}

StateDriver::~StateDriver() {
    releaseHeldWork();
    viewModel_.reset();
}

QStringList StateDriver::uninstallerStates() {
    return {"empty", "inspecting", "failed", "plan", "report", "removed", "noFullDiskAccess"};
}
QStringList StateDriver::leftoverStates() {
    return {"neverScanned", "scanning", "results", "nothingFound", "report"};
}

void StateDriver::releaseHeldWork() {
    if (gate_) gate_->open();
    if (removalGate_) removalGate_->open();
}

QStringList StateDriver::layoutProblems(QQuickItem* root) const {
    return tarnwick::app::layoutProblems(root);
}

void StateDriver::renew(LibraryOperations operations) {
    releaseHeldWork();
    viewModel_.reset();
    gate_ = std::make_shared<WorkGate>();
    removalGate_ = std::make_shared<WorkGate>();
    auto gate = gate_;
    auto removalGate = removalGate_;
    LibraryOperations ops = std::move(operations);
    auto realPlan = ops.buildUninstallPlan;
    ops.buildUninstallPlan = [realPlan, gate](const Host& h, const std::string& p) {
        if (p.ends_with("Held.app")) gate->wait();
        PlanOutcome outcome = realPlan(h, p);
        if (auto* plan = std::get_if<UninstallPlan>(&outcome)) addSampleFindings(h, *plan);
        return outcome;
    };
    // Removals are always played: the demo Mac stays as it is.
    auto allSucceed = allRemovalsSucceed_ = std::make_shared<std::atomic<bool>>(false);
    ops.executeUninstall = [removalGate, allSucceed](
                               const Host&, const UninstallPlan& plan,
                               const std::vector<DiscoveredArtifact>& selected, bool, bool, bool) {
        removalGate->wait();
        return sampleUninstallReport(plan, selected, *allSucceed);
    };
    ops.executeReset = [removalGate, allSucceed](const Host&, const UninstallPlan& plan) {
        removalGate->wait();
        return sampleUninstallReport(plan, SafetyRemover::resetArtifacts(plan), *allSucceed);
    };
    auto realScan = ops.scanForOrphans;
    ops.scanForOrphans = [gate, realScan](const Host& h, const ProgressObserver& progress) {
        if (!gate->isOpen && progress)
            progress(ProgressUpdate{.phase = "Walking ~/Library",
                                    .done = 7,
                                    .total = 21,
                                    .currentPath = h.homePath("Library/Application Support"),
                                    .itemsFound = 12});
        gate->wait();
        return sampleScan(h);
    };
    ops.trashOrphanItems = [removalGate](const Host&, const std::vector<OrphanItem>& items) {
        removalGate->wait();
        return sampleOrphanReport(items);
    };
    viewModel_ = std::make_unique<TarnwickViewModel>(host_, std::move(ops));
    viewModel_->setDesktopServices(&desktop_);
    emit viewModelChanged();
}

bool StateDriver::enter(const QString& screen, const QString& state) {
    // The start-up check of Full Disk Access is played: the banner over a plan, or nothing.
    const bool noAccess = state == u"noFullDiskAccess";
    LibraryOperations operations = libraryOperations();
    operations.checkFullDiskAccess = [noAccess](const Host& h) -> std::optional<CoverageWarning> {
        if (!noAccess) return std::nullopt;
        return CoverageWarning{h.homePath("Library/Mail"), PathUtilities::kFullDiskAccessReason};
    };
    renew(std::move(operations));
    TarnwickViewModel& vm = *viewModel_;
    if (!waitUntil([&] { return !vm.isRefreshingApps(); })) return false;
    if (noAccess)
        return waitUntil([&] { return vm.hasFullDiskAccessWarning(); }) &&
               (screen == u"leftovers" ? enterLeftovers("results") : enterUninstaller("plan"));
    return screen == u"leftovers" ? enterLeftovers(state) : enterUninstaller(state);
}

bool StateDriver::enterUninstaller(const QString& state) {
    TarnwickViewModel& vm = *viewModel_;
    if (state == u"empty") return true;
    if (state == u"inspecting") {
        vm.inspectApp(QString::fromStdString(host_.path("/Applications/Held.app")));
        return vm.isScanningApp();
    }
    if (state == u"failed") {
        vm.inspectApp(QString::fromStdString(host_.path("/Applications/Missing.app")));
        return waitUntil([&] { return !vm.isScanningApp(); }) && vm.hasScanError();
    }
    vm.inspectApp(QString::fromStdString(host_.path(kPlanApp)));
    if (!waitUntil([&] { return !vm.isScanningApp(); }) || !vm.hasPlan()) return false;
    if (state == u"plan") return true;
    *allRemovalsSucceed_ = state == u"removed";
    vm.executeUninstall();
    if (state == u"removing") return vm.isRemoving();
    releaseHeldWork();
    return waitUntil([&] { return vm.hasRemovalReport() && !vm.isRefreshingApps(); });
}

bool StateDriver::enterLeftovers(const QString& state) {
    TarnwickViewModel& vm = *viewModel_;
    vm.setSelectedTab(TarnwickViewModel::AppTab::leftovers);
    if (state == u"neverScanned") return true;
    vm.scanForOrphans();
    if (state == u"scanning") return waitUntil([&] { return !vm.orphanProgress().isEmpty(); });
    gate_->open();
    if (!waitUntil([&] { return vm.hasOrphanResult() && !vm.isScanningOrphans(); })) return false;
    if (state == u"nothingFound") {
        vm.setOrphanSearch("no such vendor");
        return true;
    }
    vm.toggleOrphanGroup("com.vellumsoft", true);
    vm.toggleOrphanItem("io.quaystack.sync", "keychain:genp:io.quaystack.sync:alex");
    if (state == u"results") return true;
    vm.trashSelectedOrphans();
    if (state == u"removing") return vm.isRemoving();
    removalGate_->open();
    return waitUntil([&] { return vm.hasOrphanRemovalReport() && !vm.isRemoving(); });
}

}  // namespace tarnwick::app
