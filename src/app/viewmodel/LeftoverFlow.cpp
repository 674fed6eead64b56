// The leftover half of the view model: scanning, selecting, filtering and
// removing traces of applications that are gone.
#include <QDateTime>
#include <atomic>
#include <memory>

#include "app/models/ArtifactListModel.h"
#include "app/viewmodel/BackgroundTask.h"
#include "app/viewmodel/ReportInfo.h"
#include "app/viewmodel/Selections.h"
#include "app/viewmodel/TarnwickViewModel.h"
#include "core/text/ByteCount.h"

namespace tarnwick::app {

void TarnwickViewModel::setIsScanningOrphans(bool value) {
    isScanningOrphans_ = value;
    emit isScanningOrphansChanged();
}

void TarnwickViewModel::setOrphanResult(std::optional<OrphanScanResult> result) {
    orphanResult_ = std::move(result);
    emit orphanResultChanged();
}

void TarnwickViewModel::setOrphanGroups(std::vector<OrphanGroup> groups) {
    orphanGroups_ = std::move(groups);
    orphanListModel_.rebuild(Selections::normalizedQuery(orphanSearch_));
    emit orphanGroupsChanged();
    emit orphanSelectionChanged();
}

void TarnwickViewModel::setOrphanSearch(const QString& text) {
    if (text == orphanSearch_) return;
    orphanSearch_ = text;
    orphanListModel_.rebuild(Selections::normalizedQuery(orphanSearch_));
    emit orphanSearchChanged();
}

void TarnwickViewModel::setLastOrphanRemovalReport(std::optional<RemovalReport> report) {
    lastOrphanRemovalReport_ = std::move(report);
    emit lastOrphanRemovalReportChanged();
}

std::vector<OrphanGroup> TarnwickViewModel::filteredOrphanGroups() const {
    return Selections::filteredOrphanGroups(orphanGroups_, orphanSearch_);
}

std::vector<OrphanItem> TarnwickViewModel::selectedOrphanItems() const {
    return Selections::selectedOrphanItems(orphanGroups_);
}

std::int64_t TarnwickViewModel::selectedOrphanBytes() const {
    std::int64_t total = 0;
    for (const auto& group : orphanGroups_)
        for (const auto& item : group.items)
            if (item.selected) total = Selections::saturatingAdd(total, item.sizeBytes);
    return total;
}

int TarnwickViewModel::selectedOrphanCount() const {
    int count = 0;
    for (const auto& group : orphanGroups_)
        for (const auto& item : group.items) count += item.selected ? 1 : 0;
    return count;
}

QString TarnwickViewModel::selectedOrphanBytesText() const {
    return QString::fromStdString(text::formatBytes(selectedOrphanBytes()));
}

QString TarnwickViewModel::orphanRemovalMessage() const {
    return Selections::selectedOrphansRemovalMessage(orphanGroups_);
}

QVariantMap TarnwickViewModel::orphanResultInfo() const {
    if (!orphanResult_) return {};
    return {{"installedAppCount", orphanResult_->installedAppCount},
            {"coverageWarningCount", static_cast<int>(orphanResult_->coverageWarnings.size())}};
}

QString TarnwickViewModel::orphanGroupsBytesText() const {
    std::int64_t total = 0;
    for (const auto& group : orphanGroups_)
        total = Selections::saturatingAdd(total, group.totalBytes());
    return QString::fromStdString(text::formatBytes(total));
}

QVariantMap TarnwickViewModel::orphanRemovalReportInfo() const {
    return lastOrphanRemovalReport_ ? reportInfo(*lastOrphanRemovalReport_, host_) : QVariantMap{};
}

void TarnwickViewModel::scanForOrphans() {
    if (!operations_.scanForOrphans) return;
    setIsScanningOrphans(true);
    setLastOrphanRemovalReport(std::nullopt);
    orphanProgress_.clear();
    emit orphanProgressChanged();

    // Progress comes from the scan's threads; at most about 20 updates a second
    // are handed to the main thread.
    QPointer<TarnwickViewModel> weak(this);
    auto lastPost = std::make_shared<std::atomic<qint64>>(0);
    ProgressObserver observer = [weak, lastPost](const ProgressUpdate& update) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        qint64 previous = lastPost->load();
        if (now - previous < 50 || !lastPost->compare_exchange_strong(previous, now)) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, update] {
                if (weak) weak->applyOrphanProgress(update);
            },
            Qt::QueuedConnection);
    };
    runInBackground(
        pool_, this,
        [host = host_, scan = operations_.scanForOrphans, observer] {
            return scan(host, observer);
        },
        [this](OrphanScanResult result) {
            std::vector<OrphanGroup> groups = result.groups;
            setOrphanResult(std::move(result));
            setOrphanGroups(std::move(groups));
            setIsScanningOrphans(false);
        });
}

void TarnwickViewModel::applyOrphanProgress(const ProgressUpdate& update) {
    if (!isScanningOrphans_) return;
    orphanProgress_ = {{"phase", QString::fromStdString(update.phase)},
                       {"done", static_cast<qint64>(update.done)},
                       {"total", static_cast<qint64>(update.total)},
                       {"currentPath", shownPath(host_, update.currentPath)},
                       {"itemsFound", static_cast<qint64>(update.itemsFound)}};
    emit orphanProgressChanged();
}

void TarnwickViewModel::toggleOrphanGroup(const QString& groupID, bool selected) {
    const std::string id = groupID.toStdString();
    for (std::size_t g = 0; g < orphanGroups_.size(); ++g) {
        if (orphanGroups_[g].identifier != id) continue;
        for (auto& item : orphanGroups_[g].items) item.selected = selected;
        orphanListModel_.selectionChanged(g, -1);
        emit orphanSelectionChanged();
        return;
    }
}

void TarnwickViewModel::toggleOrphanItem(const QString& groupID, const QString& itemID) {
    const std::string id = groupID.toStdString();
    const std::string path = itemID.toStdString();
    for (std::size_t g = 0; g < orphanGroups_.size(); ++g) {
        if (orphanGroups_[g].identifier != id) continue;
        auto& items = orphanGroups_[g].items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].path != path) continue;
            items[i].selected = !items[i].selected;
            orphanListModel_.selectionChanged(g, static_cast<int>(i));
            emit orphanSelectionChanged();
            return;
        }
        return;
    }
}

void TarnwickViewModel::trashSelectedOrphans() {
    if (!operations_.trashOrphanItems) return;
    std::vector<OrphanItem> selected = selectedOrphanItems();
    if (selected.empty()) return;
    std::vector<std::string> groupNames;
    for (const auto& group : orphanGroups_)
        if (std::any_of(group.items.begin(), group.items.end(),
                        [](const OrphanItem& i) { return i.selected; }))
            groupNames.push_back(group.displayName);
    setIsRemoving(true);
    runInBackground(
        pool_, this,
        [host = host_, trash = operations_.trashOrphanItems, selected = std::move(selected),
         record = operations_.recordRemoval, subject = UserData::leftoverSubject(groupNames)] {
            RemovalReport report = trash(host, selected);
            if (record) record(host, UserData::RemovalKind::leftovers, subject, report);
            return report;
        },
        [this](RemovalReport report) { applyOrphanRemovalReport(std::move(report)); });
}

void TarnwickViewModel::applyOrphanRemovalReport(RemovalReport report) {
    const std::set<std::string> removed = Selections::succeededPaths(report);
    setLastOrphanRemovalReport(std::move(report));
    setIsRemoving(false);
    std::vector<OrphanGroup> remaining;
    for (auto group : orphanGroups_) {
        std::erase_if(group.items,
                      [&](const OrphanItem& item) { return removed.count(item.path) > 0; });
        if (!group.items.empty()) remaining.push_back(std::move(group));
    }
    setOrphanGroups(std::move(remaining));
    userData_.refreshHistory();
}

}  // namespace tarnwick::app
