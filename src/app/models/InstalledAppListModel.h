#pragma once

#include <QAbstractListModel>
#include <vector>

#include "core/records/UninstallRecords.h"

namespace tarnwick::app {

// The sidebar's application rows (the filtered list), one role per shown field.
class InstalledAppListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { PathRole = Qt::UserRole + 1, NameRole, BundleIDRole, VersionRole, WrappedRole, IconRole };

    using QAbstractListModel::QAbstractListModel;

    void setApps(std::vector<InstalledApp> apps);
    const std::vector<InstalledApp>& apps() const { return apps_; }
    // The row showing `path`, or -1.
    Q_INVOKABLE int rowOfPath(const QString& path) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  private:
    std::vector<InstalledApp> apps_;
};

// The image-provider URL of a bundle's own icon.
QString bundleIconSource(const std::string& bundlePath);

}  // namespace tarnwick::app
