// Frame times include waiting for the window's next frame, so they are an upper
// bound on the main thread's work.
// First frame with 1,000 applications, filtering them per keystroke, and
// ticking one item of a 10,000-item leftover list, measured on the main thread.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <variant>
#include <vector>

#include "app/AppEngine.h"
#include "app/viewmodel/Selections.h"
#include "core/inspector/AppInspector.h"
#include "standin/builder/ScaleGenerator.h"
#include "standin/builder/SimulatedMacBuilder.h"

using namespace tarnwick;
using namespace tarnwick::app;

namespace {

double ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Handles events until `window` has shown a new frame.
void waitForFrame(QQuickWindow* window) {
    bool swapped = false;
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    window->requestUpdate();
    while (!swapped) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QObject::disconnect(connection);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

OrphanScanResult manyTraces(const Host& host) {
    OrphanScanResult r;
    for (int g = 0; g < 100; ++g) {
        OrphanGroup group;
        group.identifier = "com.vendor" + std::to_string(g);
        group.displayName = "Vendor " + std::to_string(g);
        for (int i = 0; i < 100; ++i) {
            OrphanItem item;
            item.path = host.homePath("Library/Caches/" + group.identifier + ".item" + std::to_string(i));
            item.sizeBytes = 4096 * (i + 1);
            item.matchedBy = "Vendor domain";
            group.items.push_back(item);
        }
        group.confidence = orphanConfidenceText(group.items.size());
        r.groups.push_back(group);
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    const std::string root = std::filesystem::temp_directory_path() / "tarnwick-bench-window";
    std::filesystem::remove_all(root);
    standin::ScaleOptions options;
    options.apps = 1000;
    options.filesPerApp = 2;
    options.orphanApps = 0;
    if (auto error = standin::buildSimulatedMac(standin::generateScaleDescription(options), root)) {
        std::fprintf(stderr, "cannot build the Mac: %s\n", error->message.c_str());
        return 1;
    }
    const Host host = std::get<Host>(openSimulatedHost(root));

    QElapsedTimer discovery;
    discovery.start();
    const auto apps = AppInspector::listInstalledApps(host);
    const double discoveryMs = ms(discovery);

    LibraryOperations ops = libraryOperations();
    ops.scanForOrphans = [](const Host& h, const ProgressObserver&) { return manyTraces(h); };
    QElapsedTimer start;
    start.start();
    AppEngine engine(host, ops);
    if (!engine.loadMainWindow()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.engine().rootObjects().first());
    waitForFrame(window);
    const double firstFrameMs = ms(start);
    TarnwickViewModel& vm = engine.viewModel();
    while (vm.isRefreshingApps()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    waitForFrame(window);
    const double listFrameMs = ms(start);

    std::printf("applications: %zu\n", apps.size());
    std::printf("first frame: %.1f ms; first frame showing the list: %.1f ms (goal < 500 ms)\n",
                firstFrameMs, listFrameMs);
    std::printf("  discovery alone: %.1f ms; list frame / discovery = %.2f\n", discoveryMs,
                listFrameMs / discoveryMs);

    std::vector<double> keystrokes, keyUpdates;
    const QString typed = QStringLiteral("app 1");
    for (int round = 0; round < 5; ++round)
        for (int n = 0; n <= typed.size(); ++n) {
            QElapsedTimer t;
            t.start();
            vm.setSearchQuery(typed.left(n));
            keyUpdates.push_back(ms(t));
            waitForFrame(window);
            keystrokes.push_back(ms(t));
        }
    const double keyMs = median(keystrokes);
    std::printf("filter keystroke, view-model update alone, median: %.2f ms; / 16 ms budget = %.2f\n",
                median(keyUpdates), median(keyUpdates) / 16.0);
    {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 10; ++i) (void)Selections::filteredApps(vm.installedApps(), QStringLiteral("app"));
        std::printf("  of which filtering 1,000 records: %.2f ms\n", ms(t) / 10);
    }
    std::printf("filter keystroke to frame, median of %zu: %.2f ms; / 16 ms budget = %.2f\n",
                keystrokes.size(), keyMs, keyMs / 16.0);

    vm.setSelectedTab(TarnwickViewModel::AppTab::leftovers);
    vm.scanForOrphans();
    while (vm.isScanningOrphans()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    waitForFrame(window);
    std::vector<double> toggles, toggleUpdates;
    for (int i = 0; i < 40; ++i) {
        QElapsedTimer t;
        t.start();
        vm.toggleOrphanItem("com.vendor0", QString::fromStdString(host.homePath(
                                               "Library/Caches/com.vendor0.item" + std::to_string(i % 5))));
        toggleUpdates.push_back(ms(t));
        waitForFrame(window);
        toggles.push_back(ms(t));
    }
    const double toggleMs = median(toggles);
    std::printf("tick, view-model update alone, median: %.3f ms; / 16 ms budget = %.3f\n",
                median(toggleUpdates), median(toggleUpdates) / 16.0);
    std::printf("tick in a 10,000-item leftover list to frame, median: %.2f ms; / 16 ms budget = %.2f\n",
                toggleMs, toggleMs / 16.0);
    std::filesystem::remove_all(root);
    return 0;
}
