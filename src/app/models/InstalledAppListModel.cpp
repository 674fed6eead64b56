/*
 * Shows a filtered subset of a borrowed application list, where `rows_` holds ascending indices
 * into `apps_` rather than copies of records. Both showRows and listReplaced end in moveTowards,
 * which turns the gap between the current and wanted index lists into runs of removals and
 * insertions. Rows that stay therefore keep their delegates. Before the list is swapped, the
 * caller takes shownPaths. listReplaced then re-points the old rows into the new list by path,
 * marking vanished ones kGone until the merge removes them. Size text joins the measured bundle
 * size with the optional planned-size map, and sizesChanged refreshes only that role.
 */
#include "app/models/InstalledAppListModel.h"

#include <QUrl>
#include <unordered_map>

#include "core/text/ByteCount.h"

namespace tarnwick::app {

// The whole path is percent-encoded, slashes included, so it travels as a single id after the
// provider prefix.
QString bundleIconSource(const std::string& bundlePath) {
    return QStringLiteral("image://bundleicon/") +
           QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(bundlePath)));
}

// Precondition: `target` ascends, and `rows_` ascends apart from kGone. Example: rows_ [1,3,5] and
// target [1,2,5,7]. The 1s match, 2 is inserted before 3, 3 is removed, the 5s match, and 7 is
// appended at the end, leaving [1,2,5,7].
void InstalledAppListModel::moveTowards(const std::vector<std::size_t>& target) {
    // Both lists ascend (apart from kGone entries), so one merge finds the
    // runs that leave and the runs that arrive.
    std::size_t r = 0, t = 0;
    // A row leaves when it is marked gone, when the target is used up, or when the next wanted
    // index is already larger, meaning this index is not in the target.
    auto leaves = [&](std::size_t row) {
        return rows_[row] == kGone || t == target.size() || rows_[row] < target[t];
    };
    // The loop runs until both lists are consumed, so trailing removals and trailing insertions
    // are both handled.
    while (r < rows_.size() || t < target.size()) {
        if (r < rows_.size() && leaves(r)) {
            std::size_t end = r;
            while (end < rows_.size() && leaves(end)) ++end;
            // The begin/end pair must wrap the erase. `r` stays put because the next surviving row
            // slides into position `r`.
            beginRemoveRows({}, static_cast<int>(r), static_cast<int>(end) - 1);
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(r),
                        rows_.begin() + static_cast<std::ptrdiff_t>(end));
            endRemoveRows();
        } else if (r == rows_.size() || target[t] < rows_[r]) {
            std::size_t end = t;
            while (end < target.size() && (r == rows_.size() || target[end] < rows_[r])) ++end;
            const std::size_t count = end - t;
            beginInsertRows({}, static_cast<int>(r), static_cast<int>(r + count) - 1);
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(r),
                         target.begin() + static_cast<std::ptrdiff_t>(t),
                         target.begin() + static_cast<std::ptrdiff_t>(end));
            endInsertRows();
            // The inserted rows already match the target, so both cursors skip past them.
            r += count;
            t = end;
        } else {
            // Equal indices mean the row stays, so no signal is sent for it.
            ++r;
            ++t;
        }
    }
}

void InstalledAppListModel::showRows(const std::vector<std::size_t>& rows) {
    // The comparison avoids emitting anything when the shown rows are unchanged.
    if (rows != rows_) moveTowards(rows);
}

std::vector<std::string> InstalledAppListModel::shownPaths() const {
    std::vector<std::string> paths;
    paths.reserve(rows_.size());
    for (std::size_t row : rows_) paths.push_back(apps_[row].path);
    return paths;
}

void InstalledAppListModel::listReplaced(const std::vector<std::string>& previouslyShown,
                                         const std::vector<std::size_t>& rows) {
    // Until now `rows_` pointed into the old list: point it into the new one.
    std::unordered_map<std::string, std::size_t> newRow;
    // Only rows that will be shown are mapped. A previously shown path that is still in the list
    // but filtered out becomes kGone too. For a duplicated path, emplace keeps the first row.
    for (std::size_t row : rows) newRow.emplace(apps_[row].path, row);
    std::vector<std::size_t> mapped;
    mapped.reserve(previouslyShown.size());
    std::size_t last = 0;
    bool ascending = true;
    for (const auto& path : previouslyShown) {
        auto found = newRow.find(path);
        const std::size_t row = found == newRow.end() ? kGone : found->second;
        // The merge needs the mapped rows to ascend. Example: old order a, b mapping to new rows 4
        // and 2 breaks it and forces a reset.
        if (row != kGone && !mapped.empty() && row <= last) ascending = false;
        // Gone entries do not update `last`, so they never break the ordering test.
        if (row != kGone) last = row;
        mapped.push_back(row);
    }
    if (!ascending) {
        // A reset is the fallback when the merge cannot apply, at the cost of delegates and scroll
        // position.
        beginResetModel();
        rows_ = rows;
        endResetModel();
        return;
    }
    rows_ = std::move(mapped);
    moveTowards(rows);
    // The records behind the rows that stayed are new.
    if (!rows_.empty()) emit dataChanged(index(0), index(rowCount() - 1));
}

void InstalledAppListModel::sizesChanged() {
    // Only the size text depends on measured or planned bytes, so no other role is refreshed.
    if (!rows_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {SizeTextRole});
}

// "94 KB" for the bundle alone; "94 KB · 725 KB with data" once planned; empty until measured.
QString InstalledAppListModel::sizeText(const InstalledApp& app) const {
    // With a planned size but no measurement, the text is only the "with data" part.
    QString text;
    if (app.sizeBytes) text = QString::fromStdString(text::formatBytes(*app.sizeBytes));
    if (planned_) {
        // A null map means nothing is planned yet, so only the bundle size can show.
        if (auto found = planned_->find(app.path); found != planned_->end()) {
            const QString withData = QString::fromStdString(text::formatBytes(found->second)) +
                                     QStringLiteral(" with data");
            text = text.isEmpty() ? withData : text + QStringLiteral(" \u00B7 ") + withData;
        }
    }
    return text;
}

int InstalledAppListModel::rowOfPath(const QString& path) const {
    const std::string wanted = path.toStdString();
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] < apps_.size() && apps_[rows_[i]].path == wanted) return static_cast<int>(i);
    return -1;
}

int InstalledAppListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant InstalledAppListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    // A row of a replaced list that is about to leave shows nothing.
    const std::size_t row = rows_[static_cast<std::size_t>(index.row())];
    if (row >= apps_.size()) return {};
    const InstalledApp& app = apps_[row];
    switch (role) {
        case PathRole:
            return QString::fromStdString(app.path);
        // The display role and the name role give the same text.
        case Qt::DisplayRole:
        case NameRole:
            return QString::fromStdString(app.name);
        case BundleIDRole:
            return QString::fromStdString(app.bundleID);
        case VersionRole:
            return QString::fromStdString(app.version);
        case WrappedRole:
            return app.isWrappediOSApp;
        case IconRole:
            return bundleIconSource(app.path);
        case SizeTextRole:
            return sizeText(app);
        default:
            return {};
    }
}

QHash<int, QByteArray> InstalledAppListModel::roleNames() const {
    return {{PathRole, "path"},
            {NameRole, "name"},
            {BundleIDRole, "bundleID"},
            {VersionRole, "version"},
            {WrappedRole, "isWrappediOSApp"},
            {IconRole, "iconSource"},
            {SizeTextRole, "sizeText"}};
}

}  // namespace tarnwick::app
