#pragma once

#include <QAbstractListModel>
#include <QString>
#include <vector>

#include "core/records/OrphanRecords.h"
#include "platform/Host.h"

namespace tarnwick::app {

// The leftover list as one flat list: for each group that passes the filter,
// a header row followed by one row per item. A flat list lets the view create
// rows only for what is on screen, however many traces a scan finds.
class OrphanListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int groupCount READ groupCount NOTIFY layoutRebuilt)
  public:
    enum Role {
        IsGroupRole = Qt::UserRole + 1,
        GroupIDRole,
        DisplayNameRole,
        ConfidenceRole,
        GroupSizeTextRole,
        FullySelectedRole,
        PartlySelectedRole,  // some items ticked, not all
        ItemPathRole,
        LabelRole,
        KindBadgeRole,
        RequiresAdminRole,
        MatchedByRole,
        SizeTextRole,
        SelectedRole,
        RevealPathRole,
        RevealTooltipRole
    };

    OrphanListModel(const Host& host, const std::vector<OrphanGroup>& groups,
                    QObject* parent = nullptr)
        : QAbstractListModel(parent), host_(host), groups_(groups) {}

    // Rebuilds the rows from the groups and the (normalised) filter text.
    void rebuild(const QString& normalizedQuery);
    // Shows changed selections of items of group `groupIndex` (all of them when
    // `itemIndex` is negative).
    void selectionChanged(std::size_t groupIndex, int itemIndex);
    int groupCount() const { return visibleGroups_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void layoutRebuilt();

  private:
    struct Row {
        std::size_t group;
        int item;  // -1 for the group's header
    };
    QVariant groupData(const OrphanGroup& group, int role) const;
    QVariant leftoverData(const OrphanItem& item, int role) const;

    Host host_;
    const std::vector<OrphanGroup>& groups_;
    std::vector<Row> rows_;
    std::vector<int> headerRow_;  // per group: its header's row, or -1 when filtered out
    int visibleGroups_ = 0;
};

// The kind badge of an item; empty for plain files.
QString orphanKindBadge(OrphanItemKind kind);
// The receipt file a receipt item can be revealed as, when it exists; else empty.
std::string receiptFileToReveal(const Host& host, const OrphanItem& item);
// A group whose every item is selected; an empty group is not.
bool isFullySelected(const OrphanGroup& group);

}  // namespace tarnwick::app
