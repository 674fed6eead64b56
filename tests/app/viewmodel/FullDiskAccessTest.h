#pragma once

#include <QObject>

// The Full Disk Access check the window makes once when it starts, on a
// simulated Mac whose guarded folder the user may or may not read (run as an
// unprivileged user: root reads everything).
class FullDiskAccessTest : public QObject {
    Q_OBJECT
  private slots:
    void aRefusedGuardedFolderShowsOneDismissableWarning();
};

// The unprivileged half: opens a view model on the simulated Mac at `root`,
// waits for the check and prints what it published. Run by the test in a
// fresh process of this program.
int runFullDiskAccessProbe(const char* root);
inline constexpr const char* kFullDiskAccessProbeOption = "--full-disk-access-probe";
