#pragma once

#include <QAbstractListModel>
#include <vector>

#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

namespace tarnwick::app {

// The plan's working-copy artifacts of one safety tier, in list order.
class ArtifactListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
  public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        DisplayPathRole,
        CategoryRole,
        MatchedByRole,
        SizeTextRole,
        SelectedRole,
        LockedRole
    };

    ArtifactListModel(SafetyTier tier, const Host& host, QObject* parent = nullptr)
        : QAbstractListModel(parent), tier_(tier), host_(host) {}

    // Takes the rows of this model's tier from `all`.
    void setArtifacts(const std::vector<DiscoveredArtifact>& all);
    // Shows a changed `selected` flag of the row with `path`, if this tier has it.
    void updateSelection(const std::string& path, bool selected);
    int count() const { return static_cast<int>(rows_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void countChanged();

  private:
    SafetyTier tier_;
    Host host_;
    std::vector<DiscoveredArtifact> rows_;
};

// A path as shown in the window: the home folder as "~", else relative to a
// simulated Mac's root.
QString shownPath(const Host& host, const std::string& path);

}  // namespace tarnwick::app
