#pragma once

#include <QObject>

// The window's history, Put Back and keep list through the view model, on a
// simulated Mac with the library itself: what the window does is what
// happens to the Mac's files.
class UserDataFlowTest : public QObject {
    Q_OBJECT
  private slots:
    void putBackFromTheReportCardAfterTheTrashWasPartlyEmptied();
    void putBackFromTheHistoryAndForget();
    void alwaysKeepDropsTheItemAndTheUninstallLeavesIt();
};
