/*
 * Declares the Qt Test slots for the view model's application list and uninstall flow. They cover
 * first-discovery defaults, late or failed inspections racing newer ones, filtering by name,
 * identifier or folder name, toggling, uninstall results, rescans and settings panes.
 */
#pragma once

#include <QObject>

// The application list and the uninstall flow of the view model.
class AppFlowTest : public QObject {
    Q_OBJECT
  private slots:
    void startsWithDiscoveryAndDefaults();
    void applicationsThatCannotBeReadAreNamed();
    void newerInspectionWinsOverAnOlderOneArrivingLate();
    void olderResultArrivingFirstLeavesTheNewerInFlight();
    void failedInspectionAfterAGoodOneClearsThePlan();
    void filterMatchesNameIdentifierAndFolderName_data();
    void filterMatchesNameIdentifierAndFolderName();
    void toggleFlipsExceptSystemItems();
    void uninstallDropsSucceededRowsAndKeepsFailedOnesSelected();
    void rescanOfAVanishedBundleClearsTheSelection();
    void settingsPanesAreNamedWhereTheyCannotOpen();
};
