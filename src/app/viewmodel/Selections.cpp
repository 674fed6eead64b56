#include "app/viewmodel/Selections.h"

#include <QLocale>
#include <algorithm>
#include <limits>

namespace tarnwick::app::Selections {

namespace {

QString folded(const std::string& text) {
    return QString::fromStdString(text).toLower();
}

QString lastPathComponent(const std::string& path) {
    auto end = path.find_last_not_of('/');
    if (end == std::string::npos) return {};
    auto start = path.rfind('/', end);
    start = start == std::string::npos ? 0 : start + 1;
    return QString::fromStdString(path.substr(start, end - start + 1));
}

}  // namespace

QString normalizedQuery(const QString& text) {
    return text.trimmed().toLower();
}

bool containsFolded(const std::string& haystack, const QString& normalizedQuery) {
    return folded(haystack).contains(normalizedQuery);
}

std::vector<AppSearchKeys> appSearchKeys(const std::vector<InstalledApp>& apps) {
    std::vector<AppSearchKeys> keys;
    keys.reserve(apps.size());
    for (const auto& app : apps)
        keys.push_back(
            {folded(app.name), folded(app.bundleID), lastPathComponent(app.path).toLower()});
    return keys;
}

std::vector<InstalledApp> filteredApps(const std::vector<InstalledApp>& apps,
                                       const QString& query) {
    return filteredApps(apps, appSearchKeys(apps), query);
}

std::vector<std::size_t> filteredAppRows(const std::vector<AppSearchKeys>& keys,
                                         const QString& query) {
    const QString q = normalizedQuery(query);
    std::vector<std::size_t> rows;
    rows.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const AppSearchKeys& k = keys[i];
        if (q.isEmpty() || k.name.contains(q) || k.bundleID.contains(q) || k.folderName.contains(q))
            rows.push_back(i);
    }
    return rows;
}

std::vector<InstalledApp> filteredApps(const std::vector<InstalledApp>& apps,
                                       const std::vector<AppSearchKeys>& keys,
                                       const QString& query) {
    if (normalizedQuery(query).isEmpty()) return apps;
    std::vector<InstalledApp> result;
    for (std::size_t row : filteredAppRows(keys, query))
        if (row < apps.size()) result.push_back(apps[row]);
    return result;
}

bool orphanGroupMatches(const OrphanGroup& group, const QString& q) {
    return q.isEmpty() || containsFolded(group.displayName, q) ||
           containsFolded(group.identifier, q);
}

std::vector<OrphanGroup> filteredOrphanGroups(const std::vector<OrphanGroup>& groups,
                                              const QString& query) {
    const QString q = normalizedQuery(query);
    if (q.isEmpty()) return groups;
    std::vector<OrphanGroup> result;
    for (const auto& group : groups)
        if (orphanGroupMatches(group, q)) result.push_back(group);
    return result;
}

std::vector<DiscoveredArtifact> selectedArtifacts(
    const std::vector<DiscoveredArtifact>& artifacts) {
    std::vector<DiscoveredArtifact> result;
    for (const auto& a : artifacts)
        if (a.selected) result.push_back(a);
    return result;
}

std::vector<OrphanItem> selectedOrphanItems(const std::vector<OrphanGroup>& groups) {
    std::vector<OrphanItem> result;
    for (const auto& group : groups)
        for (const auto& item : group.items)
            if (item.selected) result.push_back(item);
    return result;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    if (b > 0 && a > max - b) return max;
    if (b < 0 && a < min - b) return min;
    return a + b;
}

std::set<std::string> succeededPaths(const RemovalReport& report) {
    std::set<std::string> paths;
    for (const auto& action : report.actions)
        if (action.succeeded) paths.insert(action.path);
    return paths;
}

bool hasPermissionProblem(const RemovalReport& report) {
    const QLocale locale;
    for (const auto& action : report.actions) {
        if (action.succeeded) continue;
        const QString detail = locale.toLower(QString::fromStdString(action.detail));
        if (detail.contains(u"permission") || detail.contains(u"not permitted") ||
            detail.contains(u"denied"))
            return true;
    }
    return false;
}

namespace {

struct RemovalKinds {
    int receipts = 0, keychain = 0, launchServices = 0, system = 0;
    void count(const OrphanItem& item) {
        switch (item.kind) {
            case OrphanItemKind::pkgReceipt:
                ++receipts;
                break;
            case OrphanItemKind::keychainGeneric:
            case OrphanItemKind::keychainInternet:
            case OrphanItemKind::keychainCertificate:
                ++keychain;
                break;
            case OrphanItemKind::launchServicesHandler:
            case OrphanItemKind::launchServicesRegistration:
                ++launchServices;
                break;
            case OrphanItemKind::file:
                break;
        }
        if (item.requiresAdmin) ++system;
    }
    QString message() const;
};

QString RemovalKinds::message() const {
    QStringList sentences{QStringLiteral("Files & folders are moved to Trash (recoverable).")};
    if (receipts > 0)
        sentences
            << QStringLiteral("%1 .pkg receipt(s) will be forgotten via pkgutil.").arg(receipts);
    if (keychain > 0)
        sentences << QStringLiteral(
                         "%1 Login Keychain item(s)/certificate(s) will be deleted permanently.")
                         .arg(keychain);
    if (launchServices > 0)
        sentences << QStringLiteral("Dead LaunchServices entries/handlers will be pruned.");
    if (system > 0)
        sentences << QStringLiteral(
                         "%1 system item(s) will use a single macOS administrator prompt.")
                         .arg(system);
    return sentences.join(u' ');
}

}  // namespace

QString orphanRemovalMessage(const std::vector<OrphanItem>& selected) {
    RemovalKinds kinds;
    for (const auto& item : selected) kinds.count(item);
    return kinds.message();
}

QString selectedOrphansRemovalMessage(const std::vector<OrphanGroup>& groups) {
    RemovalKinds kinds;
    for (const auto& group : groups)
        for (const auto& item : group.items)
            if (item.selected) kinds.count(item);
    return kinds.message();
}

bool isExtensionOrServicePath(const std::string& executablePath) {
    return executablePath.find(".appex/") != std::string::npos ||
           executablePath.find(".xpc/") != std::string::npos;
}

bool onlyExtensionsRunning(const std::vector<RunningProcessInfo>& processes) {
    return !processes.empty() && std::all_of(processes.begin(), processes.end(), [](const auto& p) {
        return isExtensionOrServicePath(p.path);
    });
}

}  // namespace tarnwick::app::Selections
