#include "app/viewmodel/TarnwickViewModel.h"

#include <QUrl>
#include <algorithm>

#include "app/desktop/DesktopServices.h"
#include "app/viewmodel/BackgroundTask.h"
#include "app/viewmodel/Selections.h"
#include "app/watch/TrashWatch.h"
#include "core/remover/UninstallExecution.h"
#include "core/text/ByteCount.h"
#include "platform/RunningApplications.h"

namespace tarnwick::app {

TarnwickViewModel::TarnwickViewModel(Host host, LibraryOperations operations, QObject* parent)
    : QObject(parent),
      host_(std::move(host)),
      operations_(std::move(operations)),
      filteredAppsModel_(installedApps_),
      localArtifacts_(SafetyTier::standard, host_),
      sharedArtifacts_(SafetyTier::sharedReview, host_),
      systemArtifacts_(SafetyTier::manualSystem, host_),
      orphanListModel_(host_, orphanGroups_),
      userData_(host_) {
    filteredAppsModel_.setPlannedBytes(&plannedBytes_);
    connect(&userData_, &UserDataFlow::putBackFinished, this,
            [this] { refreshInstalledApps(false); });
    userData_.refreshKeepList();
    refreshInstalledApps(true);
    startTrashWatch();
    checkFullDiskAccess();
}

TarnwickViewModel::~TarnwickViewModel() {
    pool_.waitForDone();
}

QStringList TarnwickViewModel::tabLabels() const {
    return {QStringLiteral("Uninstall App"), QStringLiteral("Leftover Scanner")};
}

// --- setters: each assignment notifies ---

void TarnwickViewModel::setSelectedTab(AppTab tab) {
    selectedTab_ = tab;
    emit selectedTabChanged();
}

void TarnwickViewModel::setInstalledApps(std::vector<InstalledApp> apps) {
    const std::vector<std::string> shown = filteredAppsModel_.shownPaths();
    installedApps_ = std::move(apps);
    appSearchKeys_ = Selections::appSearchKeys(installedApps_);
    filteredAppsModel_.listReplaced(shown,
                                    Selections::filteredAppRows(appSearchKeys_, searchQuery_));
    emit installedAppsChanged();
}

void TarnwickViewModel::setIsRefreshingApps(bool value) {
    isRefreshingApps_ = value;
    emit isRefreshingAppsChanged();
}

void TarnwickViewModel::setSearchQuery(const QString& query) {
    if (query == searchQuery_) return;
    // A typed space or capital can leave the filter as it was.
    const bool sameFilter =
        Selections::normalizedQuery(query) == Selections::normalizedQuery(searchQuery_);
    searchQuery_ = query;
    if (!sameFilter)
        filteredAppsModel_.showRows(Selections::filteredAppRows(appSearchKeys_, searchQuery_));
    emit searchQueryChanged();
}

void TarnwickViewModel::setSelectedAppPath(std::optional<std::string> path) {
    selectedAppPath_ = std::move(path);
    emit selectedAppPathChanged();
}

QString TarnwickViewModel::selectedAppPathText() const {
    return selectedAppPath_ ? QString::fromStdString(*selectedAppPath_) : QString();
}

void TarnwickViewModel::setSelectedAppPathText(const QString& path) {
    setSelectedAppPath(path.isEmpty() ? std::nullopt : std::optional(path.toStdString()));
}

void TarnwickViewModel::setIsScanningApp(bool value) {
    isScanningApp_ = value;
    emit isScanningAppChanged();
}

void TarnwickViewModel::setCurrentPlan(std::optional<UninstallPlan> plan) {
    currentPlan_ = std::move(plan);
    emit currentPlanChanged();
}

void TarnwickViewModel::setEditableArtifacts(std::vector<DiscoveredArtifact> artifacts) {
    editableArtifacts_ = std::move(artifacts);
    localArtifacts_.setArtifacts(editableArtifacts_);
    sharedArtifacts_.setArtifacts(editableArtifacts_);
    systemArtifacts_.setArtifacts(editableArtifacts_);
    emit editableArtifactsChanged();
    emit uninstallSelectionChanged();
}

void TarnwickViewModel::setScanError(std::optional<std::string> error) {
    scanError_ = std::move(error);
    emit scanErrorChanged();
}

QString TarnwickViewModel::scanErrorText() const {
    return scanError_ ? QString::fromStdString(*scanError_) : QString();
}

void TarnwickViewModel::setDeleteDefaultsDomain(bool value) {
    deleteDefaultsDomain_ = value;
    emit deleteDefaultsDomainChanged();
}

void TarnwickViewModel::setResetTCCPermissions(bool value) {
    resetTCCPermissions_ = value;
    emit resetTCCPermissionsChanged();
}

void TarnwickViewModel::setAllowOverrideBlockers(bool value) {
    allowOverrideBlockers_ = value;
    emit allowOverrideBlockersChanged();
}

void TarnwickViewModel::setIsRemoving(bool value) {
    isRemoving_ = value;
    emit isRemovingChanged();
}

void TarnwickViewModel::setLastRemovalReport(std::optional<RemovalReport> report) {
    lastRemovalReport_ = std::move(report);
    if (lastRemovalReport_)
        userData_.countPuttableBack(lastRemovalReport_->actions);
    else
        userData_.clearLastRemoval();
    emit lastRemovalReportChanged();
}

// --- derived ---

std::vector<InstalledApp> TarnwickViewModel::filteredApps() const {
    return Selections::filteredApps(installedApps_, appSearchKeys_, searchQuery_);
}

std::vector<DiscoveredArtifact> TarnwickViewModel::selectedUninstallArtifacts() const {
    return Selections::selectedArtifacts(editableArtifacts_);
}

std::int64_t TarnwickViewModel::selectedUninstallBytes() const {
    std::int64_t total = 0;
    for (const auto& a : editableArtifacts_)
        if (a.selected) total = Selections::saturatingAdd(total, a.sizeBytes);
    return total;
}

int TarnwickViewModel::selectedUninstallCount() const {
    return static_cast<int>(std::count_if(editableArtifacts_.begin(), editableArtifacts_.end(),
                                          [](const auto& a) { return a.selected; }));
}

QString TarnwickViewModel::selectedUninstallBytesText() const {
    return QString::fromStdString(text::formatBytes(selectedUninstallBytes()));
}

int TarnwickViewModel::selectedUninstallAdminCount() const {
    return static_cast<int>(SafetyRemover::adminMoveCount(selectedUninstallArtifacts()));
}

// --- discovery ---

void TarnwickViewModel::refreshInstalledApps(bool clearMissingSelection) {
    setIsRefreshingApps(true);
    runInBackground(
        pool_, this, [host = host_, list = operations_.listInstalledApps] { return list(host); },
        [this, clearMissingSelection](AppInspector::InstalledAppListing listing) {
            // What could not be read is named under the list rather than left out silently.
            QStringList unreadable;
            for (const auto& warnings : {listing.unreadableFolders, listing.unreadableBundles})
                for (const CoverageWarning& warning : warnings)
                    unreadable << QString::fromStdString(host_.displayPath(warning.path));
            unreadableAppsText_ =
                unreadable.isEmpty()
                    ? QString()
                    : QStringLiteral("Not listed, cannot be read: ") + unreadable.join(", ");
            applyInstalledApps(std::move(listing.apps), clearMissingSelection);
        });
}

void TarnwickViewModel::applyInstalledApps(std::vector<InstalledApp> apps,
                                           bool clearMissingSelection) {
    const bool selectionGone = clearMissingSelection && selectedAppPath_ &&
                               std::none_of(apps.begin(), apps.end(), [&](const InstalledApp& app) {
                                   return app.path == *selectedAppPath_;
                               });
    showInstalledApps(std::move(apps), true);
    setIsRefreshingApps(false);
    measureInstalledApps();
    if (selectionGone) {
        clearSelectionState();
        setScanError(std::nullopt);
    }
}

void TarnwickViewModel::clearSelectionState() {
    setSelectedAppPath(std::nullopt);
    setCurrentPlan(std::nullopt);
    setEditableArtifacts({});
    setLastRemovalReport(std::nullopt);
}

// --- inspection ---

void TarnwickViewModel::inspectApp(const QString& path) {
    const std::uint64_t generation = ++inspectGeneration_;
    const std::string appPath = path.toStdString();
    setSelectedTab(AppTab::uninstaller);
    setSelectedAppPath(appPath);
    setIsScanningApp(true);
    setScanError(std::nullopt);
    setLastRemovalReport(std::nullopt);
    setAllowOverrideBlockers(false);
    runInBackground(
        pool_, this,
        [host = host_, build = operations_.buildUninstallPlan, appPath] {
            return build(host, appPath);
        },
        [this, generation](PlanOutcome outcome) {
            applyPlanOutcome(generation, std::move(outcome));
        });
}

// The library's messages name on-disk paths; on a simulated Mac the window shows
// that Mac's own paths, as everywhere else.
static std::string withMacPaths(const Host& host, const std::string& message) {
    if (!host.isSimulated()) return message;
    std::string shown = message;
    const std::string prefix = host.root + "/";
    for (auto at = shown.find(prefix); at != std::string::npos; at = shown.find(prefix, at + 1))
        shown.erase(at, host.root.size());
    return shown;
}

void TarnwickViewModel::applyPlanOutcome(std::uint64_t generation, PlanOutcome outcome) {
    // A newer inspection owns the screen, `isScanningApp` included.
    if (generation != inspectGeneration_) return;
    if (auto* plan = std::get_if<UninstallPlan>(&outcome)) {
        plannedBytes_[plan->inspection.appPath] = plan->totalBytes();
        filteredAppsModel_.sizesChanged();
        std::vector<DiscoveredArtifact> artifacts = plan->artifacts;
        setCurrentPlan(std::move(*plan));
        setEditableArtifacts(std::move(artifacts));
    } else {
        setCurrentPlan(std::nullopt);
        setEditableArtifacts({});
        setScanError(withMacPaths(host_, std::get<std::string>(outcome)));
    }
    setIsScanningApp(false);
}

void TarnwickViewModel::rescanCurrentApp() {
    if (!selectedAppPath_) return;
    if (platform::fileExists(*selectedAppPath_)) {
        inspectApp(QString::fromStdString(*selectedAppPath_));
        return;
    }
    clearSelectionState();
    refreshInstalledApps(true);
}

void TarnwickViewModel::toggleArtifact(const QString& path) {
    const std::string wanted = path.toStdString();
    auto found = std::find_if(editableArtifacts_.begin(), editableArtifacts_.end(),
                              [&](const auto& a) { return a.path == wanted; });
    if (found == editableArtifacts_.end()) return;
    if (found->safetyTier == SafetyTier::manualSystem) return;
    found->selected = !found->selected;
    for (auto* model : {&localArtifacts_, &sharedArtifacts_, &systemArtifacts_})
        model->updateSelection(found->path, found->selected);
    emit editableArtifactsChanged();
    emit uninstallSelectionChanged();
}

// --- settings panes ---

QString TarnwickViewModel::fullDiskAccessURL() {
    return QStringLiteral(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
}
QString TarnwickViewModel::loginItemsURL() {
    return QStringLiteral("x-apple.systempreferences:com.apple.LoginItems-Settings.extension");
}
QString TarnwickViewModel::appManagementURL() {
    return QStringLiteral(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_AppBundles");
}

void TarnwickViewModel::openFullDiskAccessSettings() {
    openSettingsURL(fullDiskAccessURL());
}
void TarnwickViewModel::openLoginItemsSettings() {
    openSettingsURL(loginItemsURL());
}
void TarnwickViewModel::openAppManagementSettings() {
    openSettingsURL(appManagementURL());
}

void TarnwickViewModel::openSettingsURL(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !desktop_) return;
    desktop_->openSettingsPane(url);
}

}  // namespace tarnwick::app
