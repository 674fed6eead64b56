#pragma once

#include <QAbstractListModel>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/records/UninstallRecords.h"

namespace tarnwick::app {

// The sidebar's application rows (the filtered list), one role per shown field.
// A row is an index into the view model's list of applications, so filtering
// copies no records, and a change of the shown rows is told to the view as the
// rows removed and inserted: rows that stay keep their delegates and the list
// keeps its scroll position.
class InstalledAppListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        NameRole,
        BundleIDRole,
        VersionRole,
        WrappedRole,
        IconRole,
        SizeTextRole
    };

    // `apps` is the view model's list; it outlives the model.
    explicit InstalledAppListModel(const std::vector<InstalledApp>& apps, QObject* parent = nullptr)
        : QAbstractListModel(parent), apps_(apps) {}

    // Shows `rows` (ascending indices into the list, which has not changed).
    void showRows(const std::vector<std::size_t>& rows);
    // The paths shown now; call before the list is replaced.
    std::vector<std::string> shownPaths() const;
    // The list was replaced: shows `rows` of the new list. Rows whose path was
    // shown before (`previouslyShown`) stay in place when the order allows.
    void listReplaced(const std::vector<std::string>& previouslyShown,
                      const std::vector<std::size_t>& rows);

    // Sizes of bundles with their data, by path, for the apps planned so far; outlives the model.
    void setPlannedBytes(const std::unordered_map<std::string, std::int64_t>* planned) {
        planned_ = planned;
    }
    // The sizes behind the rows changed (measured or planned).
    void sizesChanged();

    // The row showing `path`, or -1.
    Q_INVOKABLE int rowOfPath(const QString& path) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  private:
    static constexpr std::size_t kGone = static_cast<std::size_t>(-1);
    // Removes and inserts runs of rows until `rows_` is `target`; entries of
    // `rows_` equal to kGone are removed.
    void moveTowards(const std::vector<std::size_t>& target);

    QString sizeText(const InstalledApp& app) const;

    const std::vector<InstalledApp>& apps_;
    const std::unordered_map<std::string, std::int64_t>* planned_ = nullptr;
    std::vector<std::size_t> rows_;
};

// The image-provider URL of a bundle's own icon.
QString bundleIconSource(const std::string& bundlePath);

}  // namespace tarnwick::app
