// tarnwick-screenshots --root DIR --out DIR: renders every state of both screens
// on the simulated Mac at DIR into PNG files, for people to look at.
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>
#include <variant>

#include "app/AppEngine.h"
#include "app/probe/LayoutCheck.h"
#include "app/screenshots/StateDriver.h"

using namespace tarnwick;
using namespace tarnwick::app;

namespace {

// Only visible images hold back the picture.
bool anyImageLoading(const QQuickItem* item) {
    constexpr int kLoading = 2;  // QQuickImageBase::Loading
    if (item->isVisible() && item->inherits("QQuickImageBase") &&
        item->property("status").toInt() == kLoading)
        return true;
    for (const QQuickItem* child : item->childItems())
        if (anyImageLoading(child)) return true;
    return false;
}

// Visible texts that name a path of this machine rather than of the simulated Mac.
QStringList machinePaths(const QQuickItem* item, const QString& root) {
    QStringList found;
    // A hidden item hides its whole subtree, so those texts are not checked.
    if (!item->isVisible()) return found;
    if (const QString text = item->property("text").toString(); text.contains(root)) found << text;
    for (const QQuickItem* child : item->childItems()) found << machinePaths(child, root);
    return found;
}

// Loads the window for the driver's current view model and saves one picture;
// false, with the reasons on stderr, when it shows something wrongly.
bool shoot(StateDriver& driver, const QString& file, const char* confirmation,
           const QString& root) {
    // A fresh engine per shot loads the window anew, so no state from the previous picture
    // remains.
    QQmlApplicationEngine engine;
    AppEngine::prepareEngine(engine);
    engine.setInitialProperties({{"viewModel", QVariant::fromValue(driver.viewModelObject())},
                                 {"desktop", QVariant::fromValue(driver.desktopObject())}});
    engine.load(QUrl(QStringLiteral("qrc:/Tarnwick/Main.qml")));
    // A window that fails to load fails the shot without a message.
    if (engine.rootObjects().isEmpty()) return false;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    // Every descendant that has the dialog's property gets it set. Only "trash" and "orphans" are
    // recognised.
    if (confirmation) {
        for (auto* screen : window->findChildren<QObject*>())
            if (screen->property("showConfirmTrash").isValid() &&
                QByteArray(confirmation) == "trash")
                screen->setProperty("showConfirmTrash", true);
            else if (screen->property("showConfirmOrphans").isValid() &&
                     QByteArray(confirmation) == "orphans")
                screen->setProperty("showConfirmOrphans", true);
    }
    // Icons load asynchronously: wait for every one, then let the window settle.
    QElapsedTimer settle;
    settle.start();
    // This waits at least 300 ms, and until no visible image is still loading. A further 300 ms
    // follows.
    waitUntil([&] { return settle.elapsed() > 300 && !anyImageLoading(window->contentItem()); });
    settle.restart();
    waitUntil([&] { return settle.elapsed() > 300; });

    // The checks go on after the first fault, so every fault of the picture is printed.
    bool sound = true;
    for (const QString& problem : layoutProblems(window->contentItem())) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(problem));
        sound = false;
    }
    for (const QString& text : machinePaths(window->contentItem(), root)) {
        std::fprintf(stderr, "%s: shows a path of this machine: %s\n", qPrintable(file),
                     qPrintable(text));
        sound = false;
    }
    const QImage image = window->grabWindow();
    // The save runs before `sound` is tested, so a faulty picture is still written but the shot
    // counts as failed.
    return !image.isNull() && image.save(file) && sound;
}

}  // namespace

// Exits 2 for bad arguments or a host that cannot be opened, 1 when any shot fails, and 0
// otherwise.
int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption root("root", "The simulated Mac to show.", "DIR");
    const QCommandLineOption out("out", "Where the PNG files go.", "DIR");
    parser.addOption(root);
    parser.addOption(out);
    parser.process(application);
    if (!parser.isSet(root) || !parser.isSet(out)) {
        std::fprintf(stderr, "usage: tarnwick-screenshots --root DIR --out DIR\n");
        return 2;
    }
    auto opened = openSimulatedHost(parser.value(root).toStdString());
    if (auto* error = std::get_if<HostOpenError>(&opened)) {
        std::fprintf(stderr, "tarnwick-screenshots: %s\n", error->message.c_str());
        return 2;
    }
    QDir().mkpath(parser.value(out));
    // The simulated Mac's location on this machine is what machinePaths looks for in shown texts.
    const QString macRoot = QString::fromStdString(std::get<Host>(opened).root);
    StateDriver driver(std::get<Host>(opened));

    struct Shot {
        const char* screen;
        const char* state;
        const char* confirmation;
        const char* file;
    };
    // Each entry gives a screen, a state, an optional confirmation dialog and a file stem. The two
    // confirmation pictures reuse the "plan" and "results" states.
    const Shot shots[] = {
        {"uninstaller", "empty", nullptr, "uninstaller-empty"},
        {"uninstaller", "inspecting", nullptr, "uninstaller-inspecting"},
        {"uninstaller", "failed", nullptr, "uninstaller-failed"},
        {"uninstaller", "plan", nullptr, "uninstaller-plan"},
        {"uninstaller", "plan", "trash", "uninstaller-confirm"},
        {"uninstaller", "report", nullptr, "uninstaller-report"},
        {"uninstaller", "removed", nullptr, "uninstaller-removed"},
        {"uninstaller", "noFullDiskAccess", nullptr, "uninstaller-no-full-disk-access"},
        {"leftovers", "neverScanned", nullptr, "leftovers-never-scanned"},
        {"leftovers", "scanning", nullptr, "leftovers-scanning"},
        {"leftovers", "results", nullptr, "leftovers-results"},
        {"leftovers", "results", "orphans", "leftovers-confirm"},
        {"leftovers", "nothingFound", nullptr, "leftovers-nothing-found"},
        {"leftovers", "report", nullptr, "leftovers-report"},
    };
    int failures = 0;
    for (const Shot& shot : shots) {
        const QString file =
            QDir(parser.value(out)).filePath(QString::fromLatin1(shot.file) + ".png");
        // The picture is taken only when the state was entered. A failed shot is reported and
        // counted, and the loop moves on.
        const bool ok = driver.enter(shot.screen, shot.state) &&
                        shoot(driver, file, shot.confirmation, macRoot);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
        failures += ok ? 0 : 1;
    }
    // This runs once after the last shot, whatever the failures.
    driver.releaseHeldWork();
    return failures == 0 ? 0 : 1;
}
