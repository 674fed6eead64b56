#pragma once

#include <QObject>

// The window's everyday pieces on a simulated Mac, with the real library: an
// application dragged to the Trash while the window is open, sizes and order of
// the application list, and resetting an application.
class EverydayFlowTest : public QObject {
    Q_OBJECT
  private slots:
    void aBundleMovedIntoTheTrashIsOfferedForReview();
    void nothingIsOfferedForWhatIsNotAnApplication();
    void sizesArriveAfterTheListAndTheOrderFollowsTheChoice();
    void resetMovesTheDataAndKeepsTheApp();
    void theListOrderIsKeptBetweenLaunches();
};
