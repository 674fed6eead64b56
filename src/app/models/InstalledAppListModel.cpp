#include "app/models/InstalledAppListModel.h"

#include <QUrl>

namespace tarnwick::app {

QString bundleIconSource(const std::string& bundlePath) {
    return QStringLiteral("image://bundleicon/") +
           QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(bundlePath)));
}

namespace {

// True when `small` is `large` with some elements left out, order kept.
bool isSubsequence(const std::vector<InstalledApp>& small, const std::vector<InstalledApp>& large) {
    std::size_t i = 0;
    for (const auto& app : large)
        if (i < small.size() && small[i].path == app.path) ++i;
    return i == small.size();
}

}  // namespace

void InstalledAppListModel::setApps(std::vector<InstalledApp> apps) {
    // A filter keystroke narrows or widens the list: remove or insert just those
    // rows, so the rows on screen keep their delegates.
    if (apps.size() < apps_.size() && isSubsequence(apps, apps_)) {
        std::size_t keep = 0;
        for (int row = 0; row < static_cast<int>(apps_.size());) {
            if (keep < apps.size() && apps_[static_cast<std::size_t>(row)].path == apps[keep].path) {
                apps_[static_cast<std::size_t>(row)] = apps[keep++];
                ++row;
                continue;
            }
            int end = row;
            while (end < static_cast<int>(apps_.size()) &&
                   !(keep < apps.size() && apps_[static_cast<std::size_t>(end)].path == apps[keep].path))
                ++end;
            beginRemoveRows({}, row, end - 1);
            apps_.erase(apps_.begin() + row, apps_.begin() + end);
            endRemoveRows();
        }
        return;
    }
    if (apps.size() > apps_.size() && isSubsequence(apps_, apps)) {
        const std::vector<InstalledApp> old = apps_;
        std::size_t have = 0;
        for (int row = 0; row < static_cast<int>(apps.size());) {
            if (have < old.size() && old[have].path == apps[static_cast<std::size_t>(row)].path) {
                ++have;
                ++row;
                continue;
            }
            int end = row;
            while (end < static_cast<int>(apps.size()) &&
                   !(have < old.size() && old[have].path == apps[static_cast<std::size_t>(end)].path))
                ++end;
            beginInsertRows({}, row, end - 1);
            apps_.insert(apps_.begin() + row, apps.begin() + row, apps.begin() + end);
            endInsertRows();
            row = end;
        }
        apps_ = std::move(apps);  // the same rows; take the new records
        return;
    }
    beginResetModel();
    apps_ = std::move(apps);
    endResetModel();
}

int InstalledAppListModel::rowOfPath(const QString& path) const {
    const std::string wanted = path.toStdString();
    for (std::size_t i = 0; i < apps_.size(); ++i)
        if (apps_[i].path == wanted) return static_cast<int>(i);
    return -1;
}

int InstalledAppListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(apps_.size());
}

QVariant InstalledAppListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const InstalledApp& app = apps_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case PathRole: return QString::fromStdString(app.path);
        case Qt::DisplayRole:
        case NameRole: return QString::fromStdString(app.name);
        case BundleIDRole: return QString::fromStdString(app.bundleID);
        case VersionRole: return QString::fromStdString(app.version);
        case WrappedRole: return app.isWrappediOSApp;
        case IconRole: return bundleIconSource(app.path);
        default: return {};
    }
}

QHash<int, QByteArray> InstalledAppListModel::roleNames() const {
    return {{PathRole, "path"},       {NameRole, "name"},
            {BundleIDRole, "bundleID"}, {VersionRole, "version"},
            {WrappedRole, "isWrappediOSApp"}, {IconRole, "iconSource"}};
}

}  // namespace tarnwick::app
