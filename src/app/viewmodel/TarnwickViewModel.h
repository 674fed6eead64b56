/*
 * Declares the one QObject the QML window binds to: each Q_PROPERTY reads through a getter over a
 * private field, writes through a public setter, and is announced by its paired NOTIFY signal.
 * Q_INVOKABLE operations call the LibraryOperations callbacks, and slow ones run on pool_ with
 * copies of host_ and their inputs. Their results return to the main thread through the private
 * apply* methods, which update fields and emit signals in one step. Filtered and selected lists
 * are recomputed from the stored vectors on every read, and the list models are fixed members
 * handed to QML by pointer.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/models/ArtifactListModel.h"
#include "app/models/InstalledAppListModel.h"
#include "app/models/OrphanListModel.h"
#include "app/viewmodel/LibraryOperations.h"
#include "app/viewmodel/Selections.h"
#include "app/viewmodel/UserDataFlow.h"
#include "core/inspector/AppListOrder.h"
#include "core/records/OrphanRecords.h"
#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

namespace tarnwick::app {

// Known only by pointer here; desktop_ holds one without owning it.
class DesktopServices;
// Held through trashWatch_, a unique_ptr, which is why the destructor is declared here and defined
// where TrashWatch is complete.
class TrashWatch;

// The window's one observable object: all published state lives here, on the
// main thread; slow library calls run on a thread pool and their results are
// applied here in one step.
class TarnwickViewModel : public QObject {
    Q_OBJECT
    // --- app list and uninstall flow ---
    Q_PROPERTY(AppTab selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QStringList tabLabels READ tabLabels CONSTANT)
    Q_PROPERTY(int installedAppCount READ installedAppCount NOTIFY installedAppsChanged)
    // Applications left out of the list because they could not be read; empty when none.
    Q_PROPERTY(QString unreadableAppsText READ unreadableAppsText NOTIFY installedAppsChanged)
    Q_PROPERTY(bool isRefreshingApps READ isRefreshingApps NOTIFY isRefreshingAppsChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(InstalledAppListModel* filteredApps READ filteredAppsModel CONSTANT)
    Q_PROPERTY(QString selectedAppPath READ selectedAppPathText WRITE setSelectedAppPathText NOTIFY
                   selectedAppPathChanged)
    Q_PROPERTY(bool isScanningApp READ isScanningApp NOTIFY isScanningAppChanged)
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY currentPlanChanged)
    Q_PROPERTY(QVariantMap plan READ planInfo NOTIFY currentPlanChanged)
    Q_PROPERTY(ArtifactListModel* localArtifacts READ localArtifacts CONSTANT)
    Q_PROPERTY(ArtifactListModel* sharedArtifacts READ sharedArtifacts CONSTANT)
    Q_PROPERTY(ArtifactListModel* systemArtifacts READ systemArtifacts CONSTANT)
    Q_PROPERTY(QString scanError READ scanErrorText NOTIFY scanErrorChanged)
    Q_PROPERTY(bool hasScanError READ hasScanError NOTIFY scanErrorChanged)
    Q_PROPERTY(bool deleteDefaultsDomain READ deleteDefaultsDomain WRITE setDeleteDefaultsDomain
                   NOTIFY deleteDefaultsDomainChanged)
    Q_PROPERTY(bool resetTCCPermissions READ resetTCCPermissions WRITE setResetTCCPermissions NOTIFY
                   resetTCCPermissionsChanged)
    Q_PROPERTY(bool allowOverrideBlockers READ allowOverrideBlockers WRITE setAllowOverrideBlockers
                   NOTIFY allowOverrideBlockersChanged)
    Q_PROPERTY(bool isRemoving READ isRemoving NOTIFY isRemovingChanged)
    Q_PROPERTY(bool hasRemovalReport READ hasRemovalReport NOTIFY lastRemovalReportChanged)
    Q_PROPERTY(QVariantMap removalReport READ removalReportInfo NOTIFY lastRemovalReportChanged)
    Q_PROPERTY(
        int selectedUninstallCount READ selectedUninstallCount NOTIFY uninstallSelectionChanged)
    Q_PROPERTY(
        qint64 selectedUninstallBytes READ selectedUninstallBytes NOTIFY uninstallSelectionChanged)
    Q_PROPERTY(QString selectedUninstallBytesText READ selectedUninstallBytesText NOTIFY
                   uninstallSelectionChanged)
    Q_PROPERTY(int selectedUninstallAdminCount READ selectedUninstallAdminCount NOTIFY
                   uninstallSelectionChanged)
    Q_PROPERTY(bool canUninstall READ canUninstall CONSTANT)
    // --- leftover flow ---
    Q_PROPERTY(bool isScanningOrphans READ isScanningOrphans NOTIFY isScanningOrphansChanged)
    Q_PROPERTY(QVariantMap orphanProgress READ orphanProgress NOTIFY orphanProgressChanged)
    Q_PROPERTY(bool hasOrphanResult READ hasOrphanResult NOTIFY orphanResultChanged)
    Q_PROPERTY(QVariantMap orphanResultInfo READ orphanResultInfo NOTIFY orphanResultChanged)
    Q_PROPERTY(int orphanGroupCount READ orphanGroupCount NOTIFY orphanGroupsChanged)
    Q_PROPERTY(QString orphanGroupsBytesText READ orphanGroupsBytesText NOTIFY orphanGroupsChanged)
    Q_PROPERTY(OrphanListModel* filteredOrphanGroups READ filteredOrphanGroupsModel CONSTANT)
    Q_PROPERTY(
        QString orphanSearch READ orphanSearch WRITE setOrphanSearch NOTIFY orphanSearchChanged)
    Q_PROPERTY(bool hasOrphanRemovalReport READ hasOrphanRemovalReport NOTIFY
                   lastOrphanRemovalReportChanged)
    Q_PROPERTY(QVariantMap orphanRemovalReport READ orphanRemovalReportInfo NOTIFY
                   lastOrphanRemovalReportChanged)
    Q_PROPERTY(int selectedOrphanCount READ selectedOrphanCount NOTIFY orphanSelectionChanged)
    Q_PROPERTY(qint64 selectedOrphanBytes READ selectedOrphanBytes NOTIFY orphanSelectionChanged)
    Q_PROPERTY(
        QString selectedOrphanBytesText READ selectedOrphanBytesText NOTIFY orphanSelectionChanged)
    Q_PROPERTY(QString orphanRemovalMessage READ orphanRemovalMessage NOTIFY orphanSelectionChanged)
    Q_PROPERTY(bool canScanOrphans READ canScanOrphans CONSTANT)
    Q_PROPERTY(bool canRemoveOrphans READ canRemoveOrphans CONSTANT)
    // --- everyday use: the list's sizes and order, apps dragged to the Trash, reset ---
    Q_PROPERTY(
        QString appSortOrder READ appSortOrder WRITE setAppSortOrder NOTIFY appSortOrderChanged)
    Q_PROPERTY(bool hasTrashedAppOffer READ hasTrashedAppOffer NOTIFY trashedAppOfferChanged)
    Q_PROPERTY(QVariantMap trashedAppOffer READ trashedAppOfferInfo NOTIFY trashedAppOfferChanged)
    Q_PROPERTY(bool canReset READ canReset CONSTANT)
    Q_PROPERTY(QVariantMap resetInfo READ resetInfo NOTIFY uninstallSelectionChanged)
    // --- Full Disk Access, checked once when the window starts ---
    Q_PROPERTY(bool hasFullDiskAccessWarning READ hasFullDiskAccessWarning NOTIFY
                   fullDiskAccessWarningChanged)
    // folder (shown with "~"), message (what is missing), settingsPath (where to
    // grant it); empty without a warning.
    Q_PROPERTY(QVariantMap fullDiskAccessWarning READ fullDiskAccessWarningInfo NOTIFY
                   fullDiskAccessWarningChanged)
    // --- history and the keep list ---
    Q_PROPERTY(UserDataFlow* userData READ userData CONSTANT)

  public:
    // Q_ENUM registers the values so QML can read and write selectedTab by name.
    enum class AppTab { uninstaller, leftovers };
    Q_ENUM(AppTab)

    TarnwickViewModel(Host host, LibraryOperations operations, QObject* parent = nullptr);
    // Defined out of line because destroying std::unique_ptr<TrashWatch> needs the complete type.
    ~TarnwickViewModel() override;

    // Background tasks capture their own copy of host_, so worker code never reads this member.
    const Host& host() const { return host_; }

    // --- operations ---
    Q_INVOKABLE void refreshInstalledApps(bool clearMissingSelection);
    Q_INVOKABLE void inspectApp(const QString& path);
    // quitRunningAppPolitely schedules this one second after it signals the processes, so the plan
    // shows which of them are still running.
    Q_INVOKABLE void rescanCurrentApp();
    Q_INVOKABLE void toggleArtifact(const QString& path);
    // Does nothing without a plan or an executeUninstall callback; takes its artifacts from
    // editableArtifacts_ and the three option flags as they are at the moment of the call.
    Q_INVOKABLE void executeUninstall();
    // Asks each application process to quit before signalling it, and signals only processes whose
    // path is the bundle or lies inside it.
    Q_INVOKABLE void quitRunningAppPolitely();
    Q_INVOKABLE void openFullDiskAccessSettings();
    Q_INVOKABLE void openLoginItemsSettings();
    Q_INVOKABLE void openAppManagementSettings();
    Q_INVOKABLE void scanForOrphans();
    Q_INVOKABLE void toggleOrphanGroup(const QString& groupID, bool selected);
    Q_INVOKABLE void toggleOrphanItem(const QString& groupID, const QString& itemID);
    Q_INVOKABLE void trashSelectedOrphans();
    Q_INVOKABLE void resetApp();
    // Copies the offered path before dismissing, because dismissTrashedAppOffer resets
    // trashedAppOffer_; then inspects it as if the user had picked it.
    Q_INVOKABLE void reviewTrashedApp();
    // No-op, with no signal, when there is no offer.
    Q_INVOKABLE void dismissTrashedAppOffer();
    Q_INVOKABLE void dismissFullDiskAccessWarning();
    // Puts back what the last uninstall moved to the Trash (UserDataFlow shows the outcome).
    Q_INVOKABLE void putBackLastRemoval();
    // Adds the item at `path` to the keep list and drops it, and everything
    // the list now keeps, from the plan and the leftovers.
    Q_INVOKABLE void alwaysKeep(const QString& path);
    // Points at a member, so it lives exactly as long as the view model.
    UserDataFlow* userData() { return &userData_; }

    // The settings URL each settings operation opens.
    static QString fullDiskAccessURL();
    static QString loginItemsURL();
    static QString appManagementURL();
    // Where URLs and reveals go; without it nothing is opened.
    void setDesktopServices(DesktopServices* services) { desktop_ = services; }

    // --- published state, as records ---
    AppTab selectedTab() const { return selectedTab_; }
    // The public setters are the QML write paths; the private set* methods further down are
    // written only by the view model's own flows.
    void setSelectedTab(AppTab tab);
    QStringList tabLabels() const;
    // Returned by reference; setInstalledApps replaces the vector, so a held reference must not
    // outlive that call.
    const std::vector<InstalledApp>& installedApps() const { return installedApps_; }
    // Narrowed to int for QML; the list is assumed to stay well below INT_MAX.
    int installedAppCount() const { return static_cast<int>(installedApps_.size()); }
    QString unreadableAppsText() const { return unreadableAppsText_; }
    bool isRefreshingApps() const { return isRefreshingApps_; }
    const QString& searchQuery() const { return searchQuery_; }
    void setSearchQuery(const QString& query);
    // Empty when no application is selected; selectedAppPathText is the QString form that QML
    // binds to.
    const std::optional<std::string>& selectedAppPath() const { return selectedAppPath_; }
    void setSelectedAppPath(std::optional<std::string> path);
    bool isScanningApp() const { return isScanningApp_; }
    const std::optional<UninstallPlan>& currentPlan() const { return currentPlan_; }
    // executeUninstall reads from here rather than from the plan: it takes every artifact whose
    // selected flag is set, except those in SafetyTier::manualSystem.
    const std::vector<DiscoveredArtifact>& editableArtifacts() const { return editableArtifacts_; }
    const std::optional<std::string>& scanError() const { return scanError_; }
    bool deleteDefaultsDomain() const { return deleteDefaultsDomain_; }
    void setDeleteDefaultsDomain(bool value);
    bool resetTCCPermissions() const { return resetTCCPermissions_; }
    void setResetTCCPermissions(bool value);
    bool allowOverrideBlockers() const { return allowOverrideBlockers_; }
    void setAllowOverrideBlockers(bool value);
    // While this is true offerTrashedApp retries every 200 ms instead of offering, so a bundle
    // moved by this window's own uninstall is not announced as news.
    bool isRemoving() const { return isRemoving_; }
    // trashedByThisWindow searches its actions for Trash paths; putBackLastRemoval needs it
    // together with currentPlan_.
    const std::optional<RemovalReport>& lastRemovalReport() const { return lastRemovalReport_; }
    bool isScanningOrphans() const { return isScanningOrphans_; }
    const std::optional<OrphanScanResult>& orphanResult() const { return orphanResult_; }
    const std::vector<OrphanGroup>& orphanGroups() const { return orphanGroups_; }
    const QString& orphanSearch() const { return orphanSearch_; }
    void setOrphanSearch(const QString& text);
    // Also searched by trashedByThisWindow, so bundles moved by a leftover removal are not offered
    // back.
    const std::optional<RemovalReport>& lastOrphanRemovalReport() const {
        return lastOrphanRemovalReport_;
    }

    // --- derived, recomputed on each read ---
    std::vector<InstalledApp> filteredApps() const;
    std::vector<DiscoveredArtifact> selectedUninstallArtifacts() const;
    std::int64_t selectedUninstallBytes() const;
    std::vector<OrphanGroup> filteredOrphanGroups() const;
    std::vector<OrphanItem> selectedOrphanItems() const;
    std::int64_t selectedOrphanBytes() const;

    // --- the same for QML ---
    InstalledAppListModel* filteredAppsModel() { return &filteredAppsModel_; }
    QString selectedAppPathText() const;
    void setSelectedAppPathText(const QString& path);
    bool hasPlan() const { return currentPlan_.has_value(); }
    // Returns an empty map when there is no plan, so QML must check hasPlan before reading fields.
    QVariantMap planInfo() const;
    ArtifactListModel* localArtifacts() { return &localArtifacts_; }
    ArtifactListModel* sharedArtifacts() { return &sharedArtifacts_; }
    ArtifactListModel* systemArtifacts() { return &systemArtifacts_; }
    QString scanErrorText() const;
    bool hasScanError() const { return scanError_.has_value(); }
    bool hasRemovalReport() const { return lastRemovalReport_.has_value(); }
    // Empty map when no uninstall has finished yet.
    QVariantMap removalReportInfo() const;
    int selectedUninstallCount() const;
    QString selectedUninstallBytesText() const;
    int selectedUninstallAdminCount() const;
    // True when the executeUninstall callback is set; CONSTANT, so QML reads it once.
    bool canUninstall() const { return bool(operations_.executeUninstall); }
    // Returned by value; orphanProgressChanged announces each replacement.
    QVariantMap orphanProgress() const { return orphanProgress_; }
    bool hasOrphanResult() const { return orphanResult_.has_value(); }
    QVariantMap orphanResultInfo() const;
    int orphanGroupCount() const { return static_cast<int>(orphanGroups_.size()); }
    QString orphanGroupsBytesText() const;
    OrphanListModel* filteredOrphanGroupsModel() { return &orphanListModel_; }
    bool hasOrphanRemovalReport() const { return lastOrphanRemovalReport_.has_value(); }
    QVariantMap orphanRemovalReportInfo() const;
    int selectedOrphanCount() const;
    QString selectedOrphanBytesText() const;
    QString orphanRemovalMessage() const;
    bool canScanOrphans() const { return bool(operations_.scanForOrphans); }
    bool canRemoveOrphans() const { return bool(operations_.trashOrphanItems); }

    // "name", "size" or "used"; an unknown order is ignored.
    QString appSortOrder() const;
    void setAppSortOrder(const QString& order);
    // Set by offerTrashedApp, cleared only by dismissTrashedAppOffer (and reviewTrashedApp through
    // it).
    const std::optional<InstalledApp>& trashedAppOffer() const { return trashedAppOffer_; }
    bool hasTrashedAppOffer() const { return trashedAppOffer_.has_value(); }
    QVariantMap trashedAppOfferInfo() const;
    bool canReset() const { return bool(operations_.executeReset); }
    // What "Reset" would move now: count, bytesText, and whether it is blocked.
    QVariantMap resetInfo() const;

    const std::optional<CoverageWarning>& fullDiskAccessWarning() const {
        return fullDiskAccessWarning_;
    }
    bool hasFullDiskAccessWarning() const { return fullDiskAccessWarning_.has_value(); }
    // Empty map without a warning, matching the keys listed above the property.
    QVariantMap fullDiskAccessWarningInfo() const;

    // Waits for every background task; for tests and shutdown.
    void waitForBackgroundWork() {
        // The pool first, since its tasks' results can start user-data work; then UserDataFlow's
        // own background work.
        pool_.waitForDone();
        // UserDataFlow runs its own background work, so waiting on pool_ alone does not cover
        // putBack or history refreshes.
        userData_.waitForBackgroundWork();
    }

  signals:
    void selectedTabChanged();
    void installedAppsChanged();
    void isRefreshingAppsChanged();
    void searchQueryChanged();
    void selectedAppPathChanged();
    void isScanningAppChanged();
    void currentPlanChanged();
    void editableArtifactsChanged();
    void scanErrorChanged();
    void deleteDefaultsDomainChanged();
    void resetTCCPermissionsChanged();
    void allowOverrideBlockersChanged();
    void isRemovingChanged();
    void lastRemovalReportChanged();
    void uninstallSelectionChanged();
    void isScanningOrphansChanged();
    void orphanProgressChanged();
    void orphanResultChanged();
    void orphanGroupsChanged();
    void orphanSearchChanged();
    void lastOrphanRemovalReportChanged();
    void orphanSelectionChanged();
    void appSortOrderChanged();
    void trashedAppOfferChanged();
    void fullDiskAccessWarningChanged();

  private:
    // applyUninstallReport uses this to drop removed bundles at once, before the full refresh it
    // starts next has finished.
    void setInstalledApps(std::vector<InstalledApp> apps);
    void setIsRefreshingApps(bool value);
    void setIsScanningApp(bool value);
    void setCurrentPlan(std::optional<UninstallPlan> plan);
    void setEditableArtifacts(std::vector<DiscoveredArtifact> artifacts);
    void setScanError(std::optional<std::string> error);
    void setIsRemoving(bool value);
    void setLastRemovalReport(std::optional<RemovalReport> report);
    void setIsScanningOrphans(bool value);
    void setOrphanResult(std::optional<OrphanScanResult> result);
    void setOrphanGroups(std::vector<OrphanGroup> groups);
    void setLastOrphanRemovalReport(std::optional<RemovalReport> report);
    // clearMissingSelection decides whether a selected path no longer in the list is dropped; the
    // trash and uninstall flows pass false to keep it.
    void applyInstalledApps(std::vector<InstalledApp> apps, bool clearMissingSelection);
    // generation is the inspectGeneration_ value the scan began with.
    void applyPlanOutcome(std::uint64_t generation, PlanOutcome outcome);
    // Treats the report as a reset's report, then removes every bundle whose removal succeeded
    // from the list, starts a refresh and reloads history, since the task has just recorded the
    // removal.
    void applyUninstallReport(RemovalReport report);
    void applyOrphanRemovalReport(RemovalReport report);
    void applyOrphanProgress(const ProgressUpdate& update);
    void clearSelectionState();
    void openSettingsURL(const QString& url);
    void showInstalledApps(std::vector<InstalledApp> apps, bool inNameOrder);
    void measureInstalledApps();
    void startMeasuring(std::uint64_t generation);
    static constexpr int kMeasureDelayMs = 300;
    // generation is the measureGeneration_ value the measuring began with.
    void applyMeasuredApps(std::uint64_t generation, std::vector<InstalledApp> measured);
    // Leaves trashWatch_ null when operations_.trashedApplication is unset; otherwise each arrival
    // goes to considerTrashArrival.
    void startTrashWatch();
    // Runs the trashedApplication judge on pool_ and offers only when it returns an application.
    void considerTrashArrival(const std::string& path);
    // Defers while isRemoving_, ignores bundles this window trashed, stores the offer and
    // refreshes the list without clearing the selection.
    void offerTrashedApp(InstalledApp app);
    // Compares against each trashedItem's trashPath in both the uninstall and the leftover report;
    // false when neither exists.
    bool trashedByThisWindow(const std::string& trashPath) const;
    void applyResetReport(RemovalReport report);
    void checkFullDiskAccess();

    // Copied into every background lambda; the worker never touches this member.
    Host host_;
    // Every callback may be empty: the can* properties report that, and each operation returns
    // early when its callback is missing.
    LibraryOperations operations_;
    DesktopServices* desktop_ = nullptr;
    // Every task started with runInBackground runs here; waitForBackgroundWork blocks on it.
    QThreadPool pool_;

    // The window opens on the uninstaller tab.
    AppTab selectedTab_ = AppTab::uninstaller;
    std::vector<InstalledApp> installedApps_;
    QString unreadableAppsText_;
    bool isRefreshingApps_ = false;
    QString searchQuery_;
    std::optional<std::string> selectedAppPath_;
    bool isScanningApp_ = false;
    std::optional<UninstallPlan> currentPlan_;
    std::vector<DiscoveredArtifact> editableArtifacts_;
    std::optional<std::string> scanError_;
    // The only option on by default; the TCC and blocker overrides start off.
    bool deleteDefaultsDomain_ = true;
    bool resetTCCPermissions_ = false;
    bool allowOverrideBlockers_ = false;
    bool isRemoving_ = false;
    std::optional<RemovalReport> lastRemovalReport_;
    bool isScanningOrphans_ = false;
    std::optional<OrphanScanResult> orphanResult_;
    std::vector<OrphanGroup> orphanGroups_;
    QString orphanSearch_;
    std::optional<RemovalReport> lastOrphanRemovalReport_;
    // Filled by applyOrphanProgress while a leftover scan runs.
    QVariantMap orphanProgress_;

    // Counts inspections; applyPlanOutcome is handed the value each scan began with.
    std::uint64_t inspectGeneration_ = 0;
    std::vector<Selections::AppSearchKeys> appSearchKeys_;  // follows installedApps_
    // Starts in name order; appSortOrder shows it as "name", "size" or "used".
    AppInspector::AppOrder appOrder_ = AppInspector::AppOrder::name;
    // Counts measuring runs; applyMeasuredApps is handed the value each run began with.
    std::uint64_t measureGeneration_ = 0;
    std::unordered_map<std::string, InstalledApp>
        measuredApps_;  // by path, from the last measuring
    std::unordered_map<std::string, std::int64_t> plannedBytes_;  // by path: bundle and its data
    std::optional<InstalledApp> trashedAppOffer_;
    // Created only by startTrashWatch, and only when the trashedApplication callback exists.
    std::unique_ptr<TrashWatch> trashWatch_;
    // Filled by checkFullDiskAccess; cleared through dismissFullDiskAccessWarning.
    std::optional<CoverageWarning> fullDiskAccessWarning_;

    // These members are handed to QML by address through CONSTANT properties, so the objects never
    // change and only their contents are replaced.
    InstalledAppListModel filteredAppsModel_;
    ArtifactListModel localArtifacts_;
    ArtifactListModel sharedArtifacts_;
    ArtifactListModel systemArtifacts_;
    OrphanListModel orphanListModel_;
    // Owns history and the keep list; putBackLastRemoval and applyUninstallReport call into it.
    UserDataFlow userData_;
};

}  // namespace tarnwick::app
