// The uninstall half of the view model: running the uninstall, asking running
// copies to quit, and the plan and report as the window reads them.
#include <unistd.h>

#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <algorithm>

#include "app/models/ArtifactListModel.h"
#include "app/viewmodel/BackgroundTask.h"
#include "app/viewmodel/ReportInfo.h"
#include "app/viewmodel/Selections.h"
#include "app/viewmodel/TarnwickViewModel.h"
#include "core/planner/AdvisoryFields.h"
#include "core/text/ByteCount.h"
#include "platform/RunningApplications.h"

namespace tarnwick::app {

namespace {

// Converts through QString::fromStdString, which reads the bytes as UTF-8.
QString text(const std::string& s) {
    return QString::fromStdString(s);
}
// Formatted by text::formatBytes, then converted to QString.
QString bytesText(std::int64_t bytes) {
    return text(text::formatBytes(bytes));
}

// Keeps the input order; an empty vector gives an empty list.
QStringList texts(const std::vector<std::string>& values) {
    QStringList list;
    for (const auto& v : values) list << text(v);
    return list;
}

// Trailing slashes are ignored: "/Applications/Foo.app/" has end 20 and slash 13, giving
// substr(14, 7) = "Foo.app". A path with no slash comes back whole; an empty or all-slash path is
// returned unchanged.
std::string lastComponent(const std::string& path) {
    auto end = path.find_last_not_of('/');
    if (end == std::string::npos) return path;
    auto slash = path.rfind('/', end);
    return path.substr(slash == std::string::npos ? 0 : slash + 1,
                       end - (slash == std::string::npos ? 0 : slash + 1) + 1);
}

// One row per action, in report order; "text" joins action, shown path and detail, as in "Trash:
// ~/Library/Foo — moved".
QVariantList actionRows(const RemovalReport& report, const Host& host) {
    QVariantList rows;
    for (const auto& a : report.actions)
        rows << QVariantMap{
            {"succeeded", a.succeeded},
            {"path", text(a.path)},
            {"text", QStringLiteral("%1: %2 — %3")
                         .arg(text(a.action), shownPath(host, a.path), text(a.detail))},
            {"detail", text(a.detail)}};
    return rows;
}

// A registration the system's tools report, as fields; the tool's line as it is
// when it does not read as one.
QVariantMap registrationRow(const std::optional<AdvisoryFields::Registration>& fields,
                            const std::string& line) {
    // When the tool's line does not parse, QML gets only the raw line under "raw".
    if (!fields) return {{"raw", text(line)}};
    QString version = text(fields->version);
    // The build is added only when present and different: version "2.1" with build "451" gives
    // "2.1 (451)", while build "2.1" gives just "2.1".
    if (!fields->build.empty() && fields->build != fields->version)
        version += QStringLiteral(" (%1)").arg(text(fields->build));
    return {{"identifier", text(fields->identifier)}, {"version", version},
            {"team", text(fields->teamID)},           {"name", text(fields->name)},
            {"state", text(fields->state)},           {"path", text(fields->path)}};
}

// parse is one of AdvisoryFields' parsers; each line becomes one row in the same order, parsed or
// raw.
QVariantList registrationRows(
    const std::vector<std::string>& lines,
    std::optional<AdvisoryFields::Registration> (*parse)(std::string_view)) {
    QVariantList rows;
    for (const auto& line : lines) rows << registrationRow(parse(line), line);
    return rows;
}

}  // namespace

// Declared outside the anonymous namespace so it can be linked from other files. failures lists
// only the actions that did not succeed, as "• path: detail" lines.
QVariantMap reportInfo(const RemovalReport& report, const Host& host) {
    QVariantList failures;
    for (const auto& a : report.actions)
        if (!a.succeeded)
            failures << QStringLiteral("• %1: %2").arg(shownPath(host, a.path), text(a.detail));
    return {{"allSucceeded", report.allSucceeded()},
            {"bytesReclaimedText", bytesText(report.bytesReclaimed)},
            {"verifiedAbsentCount", report.verifiedAbsentCount},
            {"lingeringCount", static_cast<int>(report.lingeringPaths.size())},
            {"actions", actionRows(report, host)},
            {"failures", failures},
            {"permissionProblem", Selections::hasPermissionProblem(report)}};
}

// Returns an empty map without a plan; otherwise flattens the plan into the keys QML binds to,
// where a misspelt key reads as undefined rather than failing.
QVariantMap TarnwickViewModel::planInfo() const {
    if (!currentPlan_) return {};
    const UninstallPlan& plan = *currentPlan_;
    const AppInspection& in = plan.inspection;

    QVariantList blockers;
    // Only registeredSystemExtension blockers get a parsed registration; others carry an empty
    // map.
    for (const auto& b : plan.blockers)
        blockers << QVariantMap{
            {"title", text(b.title)},
            {"detail", text(b.detail)},
            {"path", b.path ? text(*b.path) : QString()},
            {"registration",
             b.kind == BlockerKind::registeredSystemExtension
                 ? registrationRow(AdvisoryFields::systemExtension(b.detail), b.detail)
                 : QVariantMap{}}};
    // Each process is shown by its executable's last path component, e.g. "PID 412: Foo".
    QStringList processes;
    for (const auto& p : plan.runningProcesses)
        processes << QStringLiteral("PID %1: %2").arg(p.pid).arg(text(lastComponent(p.path)));
    // Lists at most four paths, while coverageCount keeps the full size: with six warnings QML
    // shows four paths and a count of six.
    QStringList coverage;
    for (std::size_t i = 0; i < plan.coverageWarnings.size() && i < 4; ++i)
        coverage << shownPath(host_, plan.coverageWarnings[i].path);
    // A component without a bundle ID shows "(no bundle id)" instead of an empty string.
    QVariantList components;
    for (const auto& c : in.components)
        components << QVariantMap{
            {"kind", QString::fromUtf8(rawValue(c.kind))},
            {"bundleID", c.bundleID ? text(*c.bundleID) : QStringLiteral("(no bundle id)")},
            {"extensionPoint", c.extensionPoint ? text(*c.extensionPoint) : QString()},
            {"appGroups", texts(c.appGroups).join(QStringLiteral(", "))}};

    const AdvisoryEvidence& adv = plan.advisory;
    auto listOrNone = [](const std::vector<std::string>& v, const QString& sep) {
        return v.empty() ? QStringLiteral("none") : texts(v).join(sep);
    };
    // Counts rather than lists matches, e.g. three lines give "3 entry(ies)"; an empty list gives
    // "none".
    auto countOrNone = [](const std::vector<std::string>& v) {
        return v.empty() ? QStringLiteral("none") : QStringLiteral("%1 entry(ies)").arg(v.size());
    };
    // With no BTM matches, "none" is claimed only when running as root; otherwise the check is
    // reported as skipped, since without admin an empty result proves nothing.
    const bool runsAsRoot = ::geteuid() == 0;
    const QString btm =
        !adv.btmMatches.empty() ? countOrNone(adv.btmMatches)
        : runsAsRoot            ? QStringLiteral("none")
                     : QStringLiteral("skipped (requires admin — check Login Items & Extensions)");
    // Five lines in a fixed order, each "tool: result".
    const QStringList advisory{
        QStringLiteral("pkgutil receipts: ") + listOrNone(adv.pkgReceipts, QStringLiteral(", ")),
        QStringLiteral("systemextensionsctl: ") + countOrNone(adv.systemExtensionsMatches),
        QStringLiteral("pluginkit: ") + countOrNone(adv.pluginKitMatches),
        QStringLiteral("sfltool dumpbtm: ") + btm,
        QStringLiteral("profiles (MDM): ") +
            listOrNone(adv.mdmProfileMatches, QStringLiteral(", "))};

    return {{"appPath", text(in.appPath)},
            {"appPathShown", text(host_.displayPath(in.appPath))},
            {"bundleFolderName", text(lastComponent(in.appPath))},
            {"iconSource", bundleIconSource(in.appPath)},
            {"appName", text(in.appName)},
            {"version", text(in.version)},
            {"bundleID", text(in.bundleID)},
            {"teamText", in.teamID ? text(*in.teamID) : QStringLiteral("none")},
            {"bundleIDCount", static_cast<int>(in.allBundleIDs.size())},
            {"isWrappediOSApp", in.isWrappediOSApp},
            {"signatureValid", in.signatureValid},
            {"totalBytesText", bytesText(plan.totalBytes())},
            {"appSizeText", bytesText(in.appSizeBytes)},
            {"bundleInTrash", plan.bundleInTrash},
            {"blockers", blockers},
            {"processCount", static_cast<int>(plan.runningProcesses.size())},
            {"processes", processes.join(QStringLiteral(", "))},
            {"onlyExtensionsRunning", Selections::onlyExtensionsRunning(plan.runningProcesses)},
            {"coverageCount", static_cast<int>(plan.coverageWarnings.size())},
            {"coveragePaths", coverage.join(QStringLiteral(", "))},
            {"components", components},
            {"advisoryLines", advisory},
            {"systemExtensions",
             registrationRows(adv.systemExtensionsMatches, AdvisoryFields::systemExtension)},
            {"plugIns", registrationRows(adv.pluginKitMatches, AdvisoryFields::plugIn)},
            {"firstReceipt", adv.pkgReceipts.empty() ? QString() : text(adv.pkgReceipts.front())},
            // Installed for the user alone: no sudo, and pkgutil must be told the home's volume.
            {"firstReceiptInHome",
             !adv.pkgReceipts.empty() &&
                 std::find(adv.homePkgReceipts.begin(), adv.homePkgReceipts.end(),
                           adv.pkgReceipts.front()) != adv.homePkgReceipts.end()}};
}

QVariantMap TarnwickViewModel::removalReportInfo() const {
    return lastRemovalReport_ ? reportInfo(*lastRemovalReport_, host_) : QVariantMap{};
}

// Silently does nothing without a plan or the callback.
void TarnwickViewModel::executeUninstall() {
    if (!currentPlan_ || !operations_.executeUninstall) return;
    std::vector<DiscoveredArtifact> selection;
    // manualSystem artifacts are never sent, even when selected.
    for (const auto& a : editableArtifacts_)
        if (a.selected && a.safetyTier != SafetyTier::manualSystem) selection.push_back(a);
    // Set before the task starts so trash arrivals during the removal are held back by
    // offerTrashedApp.
    setIsRemoving(true);
    // The plan, selection and flags are captured by value, so edits made in the window while it
    // runs do not change this uninstall.
    runInBackground(
        pool_, this,
        [host = host_, run = operations_.executeUninstall, plan = *currentPlan_,
         selection = std::move(selection), allow = allowOverrideBlockers_,
         deleteDefaults = deleteDefaultsDomain_, resetTCC = resetTCCPermissions_,
         record = operations_.recordRemoval] {
            // Recording happens on the worker, after the run and before the report returns to the
            // main thread; it is skipped when recordRemoval is unset.
            RemovalReport report = run(host, plan, selection, allow, deleteDefaults, resetTCC);
            if (record)
                record(host, UserData::RemovalKind::uninstall, plan.inspection.appName, report);
            return report;
        },
        [this](RemovalReport report) { applyUninstallReport(std::move(report)); });
}

void TarnwickViewModel::applyUninstallReport(RemovalReport report) {
    // As a reset's report, and the bundle leaves the list.
    const std::set<std::string> removed = Selections::succeededPaths(report);
    applyResetReport(std::move(report));
    std::vector<InstalledApp> apps;
    for (const auto& app : installedApps_)
        if (!removed.count(app.path)) apps.push_back(app);
    setInstalledApps(std::move(apps));
    // A full refresh follows the quick removal above; false keeps the current selection.
    refreshInstalledApps(false);
    // The worker has just recorded this removal, so history is reloaded.
    userData_.refreshHistory();
}

void TarnwickViewModel::putBackLastRemoval() {
    // Needs both the report and the plan: the plan's application name labels the put-back.
    if (!lastRemovalReport_ || !currentPlan_) return;
    userData_.putBack(lastRemovalReport_->actions,
                      QString::fromStdString(currentPlan_->inspection.appName));
}

void TarnwickViewModel::quitRunningAppPolitely() {
    if (!currentPlan_ || !operations_.findProcessesInsideApp) return;
    const std::string appPath = currentPlan_->inspection.appPath;
    // The trailing slash stops "/Applications/Foo.app" from matching "/Applications/Foo.app2/...".
    const std::string prefix = appPath.ends_with('/') ? appPath : appPath + "/";
    for (const auto& process : operations_.findProcessesInsideApp(host_, appPath)) {
        const bool extension = Selections::isExtensionOrServicePath(process.path);
        // Extensions and services are never asked to quit politely; a non-extension whose request
        // succeeds is left alone.
        if (!extension && platform::requestApplicationTerminate(process.pid)) continue;
        // Processes that declined or are extensions get a terminate signal only when their path is
        // the bundle or inside it.
        if (process.path.starts_with(prefix) || process.path == appPath)
            platform::sendTerminateSignal(process.pid);
    }
    QPointer<TarnwickViewModel> weak(this);
    // The timer's context is the application, so the lambda can outlive this object; the QPointer
    // check skips the rescan once the view model is gone.
    QTimer::singleShot(1000, QCoreApplication::instance(), [weak] {
        if (weak) weak->rescanCurrentApp();
    });
}

}  // namespace tarnwick::app
