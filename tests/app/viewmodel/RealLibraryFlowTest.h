#pragma once

#include <QObject>

// The view model driving the library itself, unstubbed, on a simulated Mac:
// what the window does is what happens to the Mac's files.
class RealLibraryFlowTest : public QObject {
    Q_OBJECT
  private slots:
    void leftoverScanRemovalAndRescan();
    void uninstallMovesOnlyTheSelectionAndDropsTheApp();
};
