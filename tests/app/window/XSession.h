#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>

namespace tarnwick::testing {

// A private X server (Xvfb) and the X tools that drive it: xdotool for real
// pointer and keyboard events, xwd for screenshots. Each call fails with a
// readable std::runtime_error rather than hanging.
class XSession {
  public:
    // The tools the session needs that are not on PATH; empty when all are there.
    static QStringList missingTools();

    XSession();   // starts Xvfb on a free display
    ~XSession();  // stops it
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const QString& display() const { return display_; }
    // The environment a program needs to open windows on this display.
    QProcessEnvironment environment() const;

    // The first window whose title is exactly `title`, once it is mapped.
    QString waitForWindow(const QString& title, std::chrono::seconds timeout);

    // A left click at (x, y) of `window`, in the window's own coordinates.
    void click(const QString& window, double x, double y);
    // Text typed as key presses into the focused control.
    void type(const QString& text);
    // One key or chord, in xdotool's names ("Escape", "ctrl+a").
    void key(const QString& keys);
    // The window's pixels, also written as a PNG to `pngPath`.
    QImage screenshot(const QString& window, const QString& pngPath);

  private:
    QByteArray run(const QString& program, const QStringList& arguments);

    QProcess server_;
    QString display_;
};

}  // namespace tarnwick::testing
