#include "app/models/InstalledAppListModel.h"

#include <QUrl>

namespace tarnwick::app {

QString bundleIconSource(const std::string& bundlePath) {
    return QStringLiteral("image://bundleicon/") +
           QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(bundlePath)));
}

void InstalledAppListModel::setApps(std::vector<InstalledApp> apps) {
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
