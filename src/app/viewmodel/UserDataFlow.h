#pragma once

#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QVariantList>
#include <QVariantMap>
#include <vector>

#include "core/records/UninstallRecords.h"
#include "platform/Host.h"

namespace tarnwick::app {

// What the window keeps of its own in Tarnwick's folder: the history of
// removals with "Put Back", and the places the user keeps. Owned by the view
// model and published through it (`viewModel.userData`); slow work runs on
// its own pool and lands here on the main thread in one step.
class UserDataFlow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList historyEntries READ historyEntries NOTIFY historyChanged)
    Q_PROPERTY(QString historyProblem READ historyProblem NOTIFY historyChanged)
    Q_PROPERTY(bool isLoadingHistory READ isLoadingHistory NOTIFY isLoadingHistoryChanged)
    Q_PROPERTY(bool isPuttingBack READ isPuttingBack NOTIFY isPuttingBackChanged)
    Q_PROPERTY(bool hasPutBackReport READ hasPutBackReport NOTIFY putBackReportChanged)
    Q_PROPERTY(QVariantMap putBackReport READ putBackReport NOTIFY putBackReportChanged)
    Q_PROPERTY(int lastRemovalPuttableBack READ lastRemovalPuttableBack NOTIFY
                   lastRemovalPuttableBackChanged)
    Q_PROPERTY(QStringList keptEntries READ keptEntries NOTIFY keepListChanged)
    Q_PROPERTY(QString keepListProblem READ keepListProblem NOTIFY keepListChanged)
    Q_PROPERTY(QString keepNotice READ keepNotice NOTIFY keepListChanged)

  public:
    explicit UserDataFlow(Host host, QObject* parent = nullptr);
    ~UserDataFlow() override;

    Q_INVOKABLE void refreshHistory();
    Q_INVOKABLE void putBackHistoryEntry(const QString& id);
    Q_INVOKABLE void forgetHistoryEntry(const QString& id);
    Q_INVOKABLE void refreshKeepList();
    // A path ("/…", "~/…") or an identifier; true when the list changed.
    Q_INVOKABLE bool addKeptEntry(const QString& entry);
    Q_INVOKABLE bool removeKeptEntry(const QString& entry);

    // Puts back what the removal whose lines are `actions` moved to the Trash.
    void putBack(std::vector<ItemActionLog> actions, QString subject);
    // Counts, in the background, what of the last removal could go back now.
    void countPuttableBack(std::vector<ItemActionLog> actions);
    void clearLastRemoval();

    const QVariantList& historyEntries() const { return historyEntries_; }
    const QString& historyProblem() const { return historyProblem_; }
    bool isLoadingHistory() const { return isLoadingHistory_; }
    bool isPuttingBack() const { return isPuttingBack_; }
    bool hasPutBackReport() const { return !putBackReport_.isEmpty(); }
    const QVariantMap& putBackReport() const { return putBackReport_; }
    int lastRemovalPuttableBack() const { return lastRemovalPuttableBack_; }
    const QStringList& keptEntries() const { return keptEntries_; }
    const QString& keepListProblem() const { return keepListProblem_; }
    const QString& keepNotice() const { return keepNotice_; }

    void waitForBackgroundWork() { pool_.waitForDone(); }

  signals:
    void historyChanged();
    void isLoadingHistoryChanged();
    void isPuttingBackChanged();
    void putBackReportChanged();
    void lastRemovalPuttableBackChanged();
    void keepListChanged();
    // Something went back: lists of installed apps and plans are out of date.
    void putBackFinished();

  private:
    bool changeKeepList(const QString& entry, bool add);

    Host host_;
    QThreadPool pool_;
    QVariantList historyEntries_;
    QString historyProblem_;
    bool isLoadingHistory_ = false;
    bool isPuttingBack_ = false;
    QVariantMap putBackReport_;
    int lastRemovalPuttableBack_ = 0;
    std::uint64_t lastRemovalGeneration_ = 0;
    QStringList keptEntries_;
    QString keepListProblem_;
    QString keepNotice_;
};

}  // namespace tarnwick::app
