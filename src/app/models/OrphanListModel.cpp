/*
 * Flattens the borrowed orphan groups into one list of rows, each a pair of group index and item
 * index, with -1 for the header. rebuild resets the whole model for a filter and records in
 * `headerRow_` where each visible group's header sits. Because items follow their header in order,
 * selectionChanged can compute the rows of any item without searching. data dispatches header rows
 * to groupData and item rows to leftoverData, while the header flag and group id answer for both
 * kinds. Since rows hold indices into `groups_`, rebuild must run after the groups or their items
 * change in number.
 */
#include "app/models/OrphanListModel.h"

#include <sys/stat.h>

#include <algorithm>

#include "app/models/ArtifactListModel.h"
#include "app/viewmodel/Selections.h"
#include "core/text/ByteCount.h"

namespace tarnwick::app {

// Every kind except a plain file is badged with its raw value as text.
QString orphanKindBadge(OrphanItemKind kind) {
    if (kind == OrphanItemKind::file) return {};
    return QString::fromUtf8(rawValue(kind));
}

// Only package receipts with a package id in their payload can be revealed. Every other item gives
// an empty string.
std::string receiptFileToReveal(const Host& host, const OrphanItem& item) {
    if (item.kind != OrphanItemKind::pkgReceipt) return {};
    auto found = item.payload.find(OrphanPayloadKey::pkgID);
    if (found == item.payload.end()) return {};
    const std::string& pkgID = found->second;
    // The identifier comes from the scanned Mac: never let it name another folder.
    if (pkgID.empty() || pkgID.find('/') != std::string::npos || pkgID == "." || pkgID == "..")
        return {};
    // A package installed for the user alone keeps its receipt in the home.
    const std::string receipt = isHomeReceipt(item)
                                    ? host.homePath("Library/Receipts/" + pkgID + ".plist")
                                    : host.path("/private/var/db/receipts/" + pkgID + ".plist");
    // The path is returned only when stat finds the file, so a receipt missing from disk yields
    // empty.
    struct stat st {};
    return ::stat(receipt.c_str(), &st) == 0 ? receipt : std::string{};
}

bool isFullySelected(const OrphanGroup& group) {
    // The emptiness test is needed because all_of is true on an empty range.
    return !group.items.empty() && std::all_of(group.items.begin(), group.items.end(),
                                               [](const auto& i) { return i.selected; });
}

void OrphanListModel::rebuild(const QString& normalizedQuery) {
    beginResetModel();
    rows_.clear();
    // Every group starts at -1, so a group dropped by the filter is recognisable in
    // selectionChanged.
    headerRow_.assign(groups_.size(), -1);
    visibleGroups_ = 0;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        if (!Selections::orphanGroupMatches(groups_[g], normalizedQuery)) continue;
        headerRow_[g] = static_cast<int>(rows_.size());
        ++visibleGroups_;
        // The header goes in before the items, which puts item i of group g at header + 1 + i.
        rows_.push_back({g, -1});
        for (std::size_t i = 0; i < groups_[g].items.size(); ++i)
            rows_.push_back({g, static_cast<int>(i)});
    }
    endResetModel();
    // The signal follows endResetModel so a read of groupCount sees the new count.
    emit layoutRebuilt();
}

// Example: a header at row 10 and a group of 3 items. Item index -1 refreshes rows 10 to 13, while
// item index 1 refreshes row 12 only. A group hidden by the filter has no rows, so nothing is
// emitted for it.
void OrphanListModel::selectionChanged(std::size_t groupIndex, int itemIndex) {
    if (groupIndex >= headerRow_.size() || headerRow_[groupIndex] < 0) return;
    const int header = headerRow_[groupIndex];
    const int first = itemIndex < 0 ? header : header + 1 + itemIndex;
    const int last =
        itemIndex < 0 ? header + static_cast<int>(groups_[groupIndex].items.size()) : first;
    // The header's tick state depends on every item, so it is refreshed for any item change.
    emit dataChanged(index(header), index(header), {FullySelectedRole, PartlySelectedRole});
    emit dataChanged(index(first), index(last), {SelectedRole});
}

int OrphanListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant OrphanListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const OrphanGroup& group = groups_[row.group];
    // These two roles are answered before dispatch, so header rows and item rows both carry them.
    if (role == IsGroupRole) return row.item < 0;
    if (role == GroupIDRole) return QString::fromStdString(group.identifier);
    if (row.item < 0) return groupData(group, role);
    return leftoverData(group.items[static_cast<std::size_t>(row.item)], role);
}

QVariant OrphanListModel::groupData(const OrphanGroup& group, int role) const {
    switch (role) {
        case DisplayNameRole:
            return QString::fromStdString(group.displayName);
        case ConfidenceRole:
            return QString::fromStdString(group.confidence);
        case GroupSizeTextRole:
            return QString::fromStdString(text::formatBytes(group.totalBytes()));
        case FullySelectedRole:
            return isFullySelected(group);
        case PartlySelectedRole:
            // Some items are selected, but not all. For an empty group both fully and partly are
            // false.
            return !isFullySelected(group) && std::any_of(group.items.begin(), group.items.end(),
                                                          [](const auto& i) { return i.selected; });
        default:
            return {};
    }
}

QVariant OrphanListModel::leftoverData(const OrphanItem& item, int role) const {
    switch (role) {
        case ItemPathRole:
            return QString::fromStdString(item.path);
        case LabelRole:
            // On a simulated Mac, paths outside the home read relative to its root.
            if (!item.displayTitle && item.kind == OrphanItemKind::file)
                return shownPath(host_, item.path);
            return QString::fromStdString(item.labelForDisplay(host_));
        case KindBadgeRole:
            return orphanKindBadge(item.kind);
        case RequiresAdminRole:
            return item.requiresAdmin;
        case MatchedByRole:
            return QString::fromStdString(item.matchedBy);
        case SizeTextRole:
            // Non-file items with no positive size show no size, whereas a file shows its size
            // even when it is zero.
            if (item.kind != OrphanItemKind::file && item.sizeBytes <= 0) return QString();
            return QString::fromStdString(text::formatBytes(item.sizeBytes));
        case SelectedRole:
            return item.selected;
        case RevealPathRole:
            // A file reveals itself, and any other item reveals its receipt file, which may be
            // empty.
            if (item.kind == OrphanItemKind::file) return QString::fromStdString(item.path);
            return QString::fromStdString(receiptFileToReveal(host_, item));
        case RevealTooltipRole:
            if (item.kind == OrphanItemKind::file) return QStringLiteral("Reveal in Finder");
            // The home-or-system choice matches the one receiptFileToReveal makes for the path.
            return isHomeReceipt(item)
                       ? QStringLiteral("Reveal receipt in ~/Library/Receipts")
                       : QStringLiteral("Reveal receipt in /private/var/db/receipts");
        default:
            return {};
    }
}

QHash<int, QByteArray> OrphanListModel::roleNames() const {
    return {{IsGroupRole, "isGroup"},
            {GroupIDRole, "groupID"},
            {DisplayNameRole, "displayName"},
            {ConfidenceRole, "confidence"},
            {GroupSizeTextRole, "groupSizeText"},
            {FullySelectedRole, "fullySelected"},
            {PartlySelectedRole, "partlySelected"},
            {ItemPathRole, "itemPath"},
            {LabelRole, "label"},
            {KindBadgeRole, "kindBadge"},
            {RequiresAdminRole, "requiresAdmin"},
            {MatchedByRole, "matchedBy"},
            {SizeTextRole, "sizeText"},
            {SelectedRole, "selected"},
            {RevealPathRole, "revealPath"},
            {RevealTooltipRole, "revealTooltip"}};
}

}  // namespace tarnwick::app
