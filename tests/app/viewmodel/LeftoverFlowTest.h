#pragma once

#include <QObject>

// The leftover flow of the view model.
class LeftoverFlowTest : public QObject {
    Q_OBJECT
  private slots:
    void scanReplacesGroupsAndHidesTheLastReport();
    void groupAndItemToggles();
    void filterHidesGroupsWhoseSelectionStillCounts();
    void removalShrinksGroupsAndDropsEmptyOnes();
    void samePathInTwoGroupsLeavesBoth();
    void nothingSelectedRemovesNothing();
    void confirmationMessageNamesEachKind();
};
