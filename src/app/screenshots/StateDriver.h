#pragma once

#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <atomic>
#include <memory>

#include "app/desktop/DesktopServices.h"
#include "app/viewmodel/TarnwickViewModel.h"

namespace tarnwick::app {

struct WorkGate;

// Brings a fresh view model on a simulated Mac into each screen state the
// window has, so the views can be tested and photographed state by state.
// Discovery and inspection are the library's own; the operations this build
// does not offer yet, and the in-flight states, are played by sample data.
class StateDriver : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* viewModel READ viewModelObject NOTIFY viewModelChanged)
    Q_PROPERTY(QObject* desktop READ desktopObject CONSTANT)
  public:
    explicit StateDriver(Host host, QObject* parent = nullptr);
    ~StateDriver() override;

    // uninstaller: empty, inspecting, failed, plan, removing, report (one item
    // failed), removed (everything selected, the bundle too, went to the Trash),
    // noFullDiskAccess (the start-up warning over a plan; on either screen);
    // leftovers: neverScanned, scanning, results, nothingFound, removing, report.
    static QStringList uninstallerStates();
    static QStringList leftoverStates();

    // Enters `state` of `screen` ("uninstaller" or "leftovers") on a new view
    // model and waits until it is shown; false when it could not be reached.
    Q_INVOKABLE bool enter(const QString& screen, const QString& state);
    // Lets work held back for an in-flight state finish.
    Q_INVOKABLE void releaseHeldWork();
    // What is drawn wrongly below `root` (see LayoutCheck.h).
    Q_INVOKABLE QStringList layoutProblems(QQuickItem* root) const;

    TarnwickViewModel* viewModel() { return viewModel_.get(); }
    QObject* viewModelObject() { return viewModel_.get(); }
    QObject* desktopObject() { return &desktop_; }

  signals:
    void viewModelChanged();

  private:
    void renew(LibraryOperations operations);
    bool enterUninstaller(const QString& state);
    bool enterLeftovers(const QString& state);

    Host host_;
    DesktopServices desktop_;
    std::shared_ptr<WorkGate> gate_;         // plans of "Held.app" and scans
    std::shared_ptr<WorkGate> removalGate_;  // uninstalls and leftover removals
    std::shared_ptr<std::atomic<bool>> allRemovalsSucceed_;
    std::unique_ptr<TarnwickViewModel> viewModel_;
};

// Waits, handling events, until `done` is true or `seconds` pass.
bool waitUntil(const std::function<bool()>& done, double seconds = 30);

}  // namespace tarnwick::app
