#include "app/models/ArtifactListModel.h"

#include "core/records/OrphanRecords.h"
#include "core/text/ByteCount.h"

namespace tarnwick::app {

QString shownPath(const Host& host, const std::string& path) {
    const std::string abbreviated = abbreviatingWithTilde(path, host.home);
    if (abbreviated != path) return QString::fromStdString(abbreviated);
    return QString::fromStdString(host.displayPath(path));
}

void ArtifactListModel::setArtifacts(const std::vector<DiscoveredArtifact>& all) {
    const int before = count();
    beginResetModel();
    rows_.clear();
    for (const auto& artifact : all)
        if (artifact.safetyTier == tier_) rows_.push_back(artifact);
    endResetModel();
    if (count() != before) emit countChanged();
}

void ArtifactListModel::updateSelection(const std::string& path, bool selected) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].path != path) continue;
        rows_[i].selected = selected;
        const QModelIndex changed = index(static_cast<int>(i));
        emit dataChanged(changed, changed, {SelectedRole});
        return;
    }
}

int ArtifactListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant ArtifactListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const DiscoveredArtifact& a = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case PathRole:
            return QString::fromStdString(a.path);
        case DisplayPathRole:
            return shownPath(host_, a.path);
        case CategoryRole:
            return QString::fromUtf8(rawValue(a.category));
        case MatchedByRole:
            return QString::fromStdString(a.matchedBy);
        case SizeTextRole:
            return QString::fromStdString(text::formatBytes(a.sizeBytes));
        case SelectedRole:
            return a.selected;
        case LockedRole:
            return a.safetyTier == SafetyTier::manualSystem;
        default:
            return {};
    }
}

QHash<int, QByteArray> ArtifactListModel::roleNames() const {
    return {{PathRole, "path"},         {DisplayPathRole, "displayPath"},
            {CategoryRole, "category"}, {MatchedByRole, "matchedBy"},
            {SizeTextRole, "sizeText"}, {SelectedRole, "selected"},
            {LockedRole, "locked"}};
}

}  // namespace tarnwick::app
