#include "app/viewmodel/UserDataFlow.h"

#include "app/viewmodel/BackgroundTask.h"
#include "core/remover/Restore.h"
#include "core/text/ByteCount.h"
#include "core/userdata/History.h"
#include "core/userdata/KeepList.h"

namespace tarnwick::app {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QVariantMap entryRow(const UserData::HistoryEntry& entry, int puttableBack) {
    if (entry.problem)
        return {{"id", text(entry.id)}, {"readable", false}, {"problem", text(*entry.problem)}};
    QString when = text(entry.savedAt);
    when.replace('T', ' ').remove('Z');
    return {{"id", text(entry.id)},
            {"readable", true},
            {"when", when + " UTC"},
            {"kind", entry.kind == UserData::RemovalKind::uninstall ? "Uninstall" : "Leftovers"},
            {"subject", text(entry.subject)},
            {"itemCount", entry.itemCount},
            {"bytesText", text(tarnwick::text::formatBytes(entry.bytes))},
            {"puttableBack", puttableBack}};
}

// The outcome as the window shows a removal: what went back, and what cannot
// with its reason.
QVariantMap putBackRows(const Host& host, const SafetyRemover::RestoreReport& report,
                        const QString& subject) {
    QVariantList rows;
    int refused = 0;
    for (const auto& line : report.actions) {
        refused += line.succeeded ? 0 : 1;
        rows.push_back(QVariantMap{{"path", text(host.displayPath(line.path))},
                                   {"title", line.succeeded ? QStringLiteral("Put Back")
                                                            : QStringLiteral("Cannot Put Back")},
                                   {"succeeded", line.succeeded},
                                   {"detail", text(line.detail)}});
    }
    return {{"subject", subject},
            {"allSucceeded", report.allSucceeded()},
            {"restoredCount", report.restoredCount},
            {"refusedCount", refused},
            {"bytesText", text(tarnwick::text::formatBytes(report.bytesRestored))},
            {"rows", rows}};
}

}  // namespace

UserDataFlow::UserDataFlow(Host host, QObject* parent) : QObject(parent), host_(std::move(host)) {}

UserDataFlow::~UserDataFlow() {
    pool_.waitForDone();
}

void UserDataFlow::refreshHistory() {
    isLoadingHistory_ = true;
    emit isLoadingHistoryChanged();
    runInBackground(
        pool_, this,
        [host = host_] {
            const auto listing = UserData::readHistory(host);
            QVariantList rows;
            for (const auto& entry : listing.entries)
                rows.push_back(entryRow(
                    entry, entry.problem ? 0 : UserData::puttableBackCount(host, entry.actions)));
            return std::make_pair(rows, listing.error ? text(*listing.error) : QString());
        },
        [this](std::pair<QVariantList, QString> result) {
            historyEntries_ = std::move(result.first);
            historyProblem_ = std::move(result.second);
            isLoadingHistory_ = false;
            emit historyChanged();
            emit isLoadingHistoryChanged();
        });
}

void UserDataFlow::putBackHistoryEntry(const QString& id) {
    const auto entry = UserData::readHistoryEntry(host_, id.toStdString());
    if (entry.problem) {
        putBackReport_ = {{"subject", id},
                          {"allSucceeded", false},
                          {"restoredCount", 0},
                          {"refusedCount", 1},
                          {"bytesText", text(tarnwick::text::formatBytes(0))},
                          {"rows", QVariantList{QVariantMap{{"path", id},
                                                            {"title", "Cannot Put Back"},
                                                            {"succeeded", false},
                                                            {"detail", text(*entry.problem)}}}}};
        emit putBackReportChanged();
        return;
    }
    putBack(entry.actions, text(entry.subject));
}

void UserDataFlow::putBack(std::vector<ItemActionLog> actions, QString subject) {
    if (isPuttingBack_) return;
    isPuttingBack_ = true;
    emit isPuttingBackChanged();
    runInBackground(
        pool_, this,
        [host = host_, actions = std::move(actions), subject] {
            return putBackRows(host, SafetyRemover::restoreFromTrash(host, actions, false),
                               subject);
        },
        [this](QVariantMap report) {
            putBackReport_ = std::move(report);
            isPuttingBack_ = false;
            lastRemovalPuttableBack_ = 0;
            emit putBackReportChanged();
            emit isPuttingBackChanged();
            emit lastRemovalPuttableBackChanged();
            emit putBackFinished();
            refreshHistory();
        });
}

void UserDataFlow::countPuttableBack(std::vector<ItemActionLog> actions) {
    const std::uint64_t generation = ++lastRemovalGeneration_;
    runInBackground(
        pool_, this,
        [host = host_, actions = std::move(actions)] {
            return UserData::puttableBackCount(host, actions);
        },
        [this, generation](int count) {
            if (generation != lastRemovalGeneration_) return;  // a newer removal
            lastRemovalPuttableBack_ = count;
            emit lastRemovalPuttableBackChanged();
        });
}

void UserDataFlow::clearLastRemoval() {
    ++lastRemovalGeneration_;
    lastRemovalPuttableBack_ = 0;
    emit lastRemovalPuttableBackChanged();
    if (!putBackReport_.isEmpty()) {
        putBackReport_.clear();
        emit putBackReportChanged();
    }
}

void UserDataFlow::forgetHistoryEntry(const QString& id) {
    const std::string error = UserData::forgetHistoryEntry(host_, id.toStdString());
    if (!error.empty()) historyProblem_ = text(error);
    refreshHistory();
}

void UserDataFlow::refreshKeepList() {
    const auto read = UserData::readKeepList(host_);
    keptEntries_.clear();
    for (const auto& path : read.list.paths) keptEntries_.push_back(text(host_.displayPath(path)));
    for (const auto& identifier : read.list.identifiers) keptEntries_.push_back(text(identifier));
    keepListProblem_ = read.problem ? text(*read.problem) : QString();
    emit keepListChanged();
}

bool UserDataFlow::addKeptEntry(const QString& entry) {
    return changeKeepList(entry, true);
}

bool UserDataFlow::removeKeptEntry(const QString& entry) {
    return changeKeepList(entry, false);
}

bool UserDataFlow::changeKeepList(const QString& entry, bool add) {
    std::string value = entry.trimmed().toStdString();
    // Paths are shown as the Mac's own; the list takes them on disk.
    if (value.starts_with('/') && host_.isSimulated() && !host_.macPath(value))
        value = host_.path(value);
    const std::string error =
        add ? UserData::addToKeepList(host_, value) : UserData::removeFromKeepList(host_, value);
    refreshKeepList();
    keepNotice_ = text(error);
    emit keepListChanged();
    return error.empty();
}

}  // namespace tarnwick::app
