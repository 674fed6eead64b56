#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QQmlApplicationEngine;
class QQuickWindow;

namespace tarnwick::app {

// Lets a program outside the window see what it shows, so the real window can
// be driven with real input events (the end-to-end test does). Off unless the
// environment variable TARNWICK_UI_STATE_FILE names a file: then that file holds,
// as JSON, the window's geometry and every visible item that has an objectName,
// an accessible name or a text, with its rectangle in window coordinates, and is
// rewritten (atomically) whenever that changes; "layoutProblems" lists what is
// drawn wrongly (LayoutCheck.h). It reads the items only.
class UiStateProbe : public QObject {
    Q_OBJECT
  public:
    // Starts a probe on the engine's window when the variable is set.
    static void installIfRequested(QQmlApplicationEngine& engine);

    UiStateProbe(QQuickWindow* window, QString file);

    // The state as written to the file.
    QByteArray snapshot() const;

  private:
    void writeIfChanged();

    QPointer<QQuickWindow> window_;
    QString file_;
    QByteArray written_;
    QTimer timer_;
};

}  // namespace tarnwick::app
