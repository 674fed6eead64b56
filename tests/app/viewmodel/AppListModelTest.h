#pragma once

#include <QObject>

// The sidebar's list model: changes of the shown rows reach the view as rows
// removed and inserted, never as a reset, so the rows on screen stay.
class AppListModelTest : public QObject {
    Q_OBJECT
  private slots:
    void filterStepsMoveOnlyTheRowsThatChange();
    void replacedListKeepsTheRowsThatStay();
    void reorderedListResets();
};
