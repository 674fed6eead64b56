// The window on a generated Mac with 1,000 applications, offscreen:
// - the first frame showing the list, from process launch, against the same
//   window on a Mac with no applications (each in a fresh process), and against
//   the window without its background work beyond discovery (measuring each
//   bundle's size, watching the Trash), as it was before that work existed;
// - a filter keystroke and a tick in a 10,000-item leftover list, as the main
//   thread's CPU time from the change to the next frame (offscreen, the scene
//   is rendered on the main thread, so rendering counts), against the 16 ms
//   budget of one frame at 60 Hz. Wall times to the frame are printed too; they
//   include waiting for the window's next update.
#include <time.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "app/AppEngine.h"
#include "app/viewmodel/Selections.h"
#include "standin/builder/ScaleGenerator.h"
#include "standin/builder/SimulatedMacBuilder.h"

using namespace tarnwick;
using namespace tarnwick::app;

namespace {

using Clock = std::chrono::steady_clock;

double ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double threadCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Handles events until `window` has shown a new frame; sleeps while there are none.
void waitForFrame(QQuickWindow* window) {
    QEventLoop loop;
    auto connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    window->requestUpdate();
    loop.exec();
    QObject::disconnect(connection);
}

// Handles events until `done` holds; sleeps while there are none.
template <class Condition>
void waitUntil(const Condition& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Times of one change: the view model's part, and the main thread's CPU time
// and the wall time until the next frame is shown.
struct ChangeTimes {
    std::vector<double> update, cpu, wall;
    void measure(QQuickWindow* window, const std::function<void()>& change) {
        QElapsedTimer t;
        const double cpu0 = threadCpuMs();
        t.start();
        change();
        update.push_back(ms(t));
        waitForFrame(window);
        cpu.push_back(threadCpuMs() - cpu0);
        wall.push_back(ms(t));
    }
    void print(const char* what) const {
        std::printf(
            "%s (median of %zu): view model %.3f ms; main thread to frame %.2f ms = %.2f of the "
            "16 ms budget (wall %.2f ms, worst main thread %.2f ms)\n",
            what, cpu.size(), median(update), median(cpu), median(cpu) / 16.0, median(wall),
            *std::max_element(cpu.begin(), cpu.end()));
    }
};

OrphanScanResult manyTraces(const Host& host) {
    OrphanScanResult r;
    for (int g = 0; g < 100; ++g) {
        OrphanGroup group;
        group.identifier = "com.vendor" + std::to_string(g);
        group.displayName = "Vendor " + std::to_string(g);
        for (int i = 0; i < 100; ++i) {
            OrphanItem item;
            item.path =
                host.homePath("Library/Caches/" + group.identifier + ".item" + std::to_string(i));
            item.sizeBytes = 4096 * (i + 1);
            item.matchedBy = "Vendor domain";
            group.items.push_back(item);
        }
        group.confidence = orphanConfidenceText(group.items.size());
        r.groups.push_back(group);
    }
    return r;
}

std::string buildMac(const std::string& root, int apps) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    standin::ScaleOptions options;
    options.apps = apps;
    options.filesPerApp = 2;
    options.orphanApps = 0;
    if (auto error = standin::buildSimulatedMac(standin::generateScaleDescription(options), root)) {
        std::fprintf(stderr, "cannot build the Mac: %s\n", error->message.c_str());
        std::exit(1);
    }
    return root;
}

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// In a child process: the window on the Mac at `root`; prints the times from
// `launchedNs` (the parent's clock at launch) to the first frame and to the
// first frame showing the discovered list.
int firstFrameChild(int argc, char** argv, const std::string& root, std::int64_t launchedNs,
                    bool plain) {
    auto since = [launchedNs] { return static_cast<double>(nowNs() - launchedNs) / 1e6; };
    const double entered = since();
    QGuiApplication application(argc, argv);
    const Host host = std::get<Host>(openSimulatedHost(root));
    const double qtReady = since();
    LibraryOperations operations = libraryOperations();
    if (plain) {
        operations.measureApps = nullptr;
        operations.trashedApplication = nullptr;
    }
    AppEngine engine(host, operations);
    double listed = 0;
    QObject::connect(&engine.viewModel(), &TarnwickViewModel::installedAppsChanged,
                     [&] { listed = since(); });
    if (!engine.loadMainWindow()) return 1;
    const double loaded = since();
    auto* window = qobject_cast<QQuickWindow*>(engine.engine().rootObjects().first());
    waitForFrame(window);
    const double first = since();
    waitUntil([&] { return !engine.viewModel().isRefreshingApps(); });
    waitForFrame(window);
    const double list = since();
    std::printf("%.3f %.3f %d %.3f %.3f %.3f %.3f\n", first, list,
                engine.viewModel().installedAppCount(), entered, qtReady, loaded, listed);
    return 0;
}

struct Launch {
    double first = 0, list = 0;
    int apps = 0;
    double entered = 0, qtReady = 0, loaded = 0, listed = 0;  // steps on the way
};

Launch launchChild(const QString& self, const std::string& root, bool plain = false) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {QString::fromLatin1(plain ? "--first-frame-plain" : "--first-frame"),
                       QString::fromStdString(root), QString::number(nowNs())});
    child.waitForFinished(120000);
    Launch launch;
    if (std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %d %lf %lf %lf %lf",
                    &launch.first, &launch.list, &launch.apps, &launch.entered, &launch.qtReady,
                    &launch.loaded, &launch.listed) != 7) {
        std::fprintf(stderr, "the first-frame run on %s failed\n", root.c_str());
        std::exit(1);
    }
    return launch;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::strcmp(argv[1], "--first-frame") == 0)
        return firstFrameChild(argc, argv, argv[2], std::stoll(argv[3]), false);
    if (argc == 4 && std::strcmp(argv[1], "--first-frame-plain") == 0)
        return firstFrameChild(argc, argv, argv[2], std::stoll(argv[3]), true);

    const std::string base = std::filesystem::temp_directory_path() / "tarnwick-bench-window";
    const std::string root = buildMac(base + "/many", 1000);
    const std::string emptyRoot = buildMac(base + "/none", 0);
    QGuiApplication application(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();

    // Alternating runs, so a passing load affects both sides alike.
    std::vector<Launch> many, plain, none;
    for (int run = 0; run < 7; ++run) {
        many.push_back(launchChild(self, root));
        plain.push_back(launchChild(self, root, true));
        none.push_back(launchChild(self, emptyRoot));
    }
    auto med = [](const std::vector<Launch>& runs, double Launch::*field) {
        std::vector<double> values;
        for (const auto& r : runs) values.push_back(r.*field);
        return median(values);
    };
    std::printf(
        "launch to the first frame showing %d applications, median of 7: %.1f ms (goal < 500 ms)\n",
        many.front().apps, med(many, &Launch::list));
    std::printf(
        "  the same without measuring sizes and watching the Trash: %.1f ms; ratio %.2f (goal <= "
        "1.10)\n",
        med(plain, &Launch::list), med(many, &Launch::list) / med(plain, &Launch::list));
    std::printf("  the same window on a Mac without applications: %.1f ms; ratio %.2f\n",
                med(none, &Launch::list), med(many, &Launch::list) / med(none, &Launch::list));
    for (const auto* runs : {&many, &plain, &none})
        std::printf(
            "  %s: main() %.0f, Qt ready %.0f, window loaded %.0f, first frame %.0f, list "
            "arrived %.0f, its frame %.0f ms\n",
            runs == &many    ? "1,000 applications"
            : runs == &plain ? "1,000, without the new background work"
                             : "no applications",
            med(*runs, &Launch::entered), med(*runs, &Launch::qtReady), med(*runs, &Launch::loaded),
            med(*runs, &Launch::first), med(*runs, &Launch::listed), med(*runs, &Launch::list));

    const Host host = std::get<Host>(openSimulatedHost(root));
    LibraryOperations ops = libraryOperations();
    ops.scanForOrphans = [](const Host& h, const ProgressObserver&) { return manyTraces(h); };
    AppEngine engine(host, ops);
    if (!engine.loadMainWindow()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.engine().rootObjects().first());
    TarnwickViewModel& vm = engine.viewModel();
    waitUntil([&] { return !vm.isRefreshingApps(); });
    waitForFrame(window);

    // Typing letter by letter, then clearing the field: a name, which narrows
    // the list at each letter, and "app", which every bundle's folder name
    // matches, so all 1,000 rows stay.
    const QString name = QString::fromStdString(vm.installedApps()[500].name).left(6);
    for (const QString& typed : {name, QStringLiteral("app")}) {
        ChangeTimes keystrokes;
        for (int round = 0; round < 5; ++round)
            for (int n = 0; n <= typed.size(); ++n)
                keystrokes.measure(
                    window, [&] { vm.setSearchQuery(typed.left((n + 1) % (typed.size() + 1))); });
        keystrokes.print(qPrintable(QStringLiteral("filter keystroke, typing \"%1\"").arg(typed)));
    }
    {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 10; ++i)
            (void)Selections::filteredApps(vm.installedApps(), QStringLiteral("app"));
        std::printf("  filtering 1,000 records alone: %.2f ms\n", ms(t) / 10);
    }

    vm.setSelectedTab(TarnwickViewModel::AppTab::leftovers);
    vm.scanForOrphans();
    waitUntil([&] { return !vm.isScanningOrphans(); });
    waitForFrame(window);
    auto item = [&](int g, int i) {
        return QString::fromStdString(host.homePath(
            "Library/Caches/com.vendor" + std::to_string(g) + ".item" + std::to_string(i)));
    };
    ChangeTimes ticks, ticksAllSelected, groupTicks;
    for (int i = 0; i < 40; ++i)
        ticks.measure(window, [&] { vm.toggleOrphanItem("com.vendor0", item(0, i % 5)); });
    ticks.print("tick in a 10,000-item leftover list");
    for (int i = 0; i < 20; ++i)
        groupTicks.measure(window, [&] { vm.toggleOrphanGroup("com.vendor1", i % 2 == 0); });
    groupTicks.print("  ticking a group of 100 items");
    for (int g = 0; g < 100; ++g) vm.toggleOrphanGroup(QStringLiteral("com.vendor%1").arg(g), true);
    waitForFrame(window);
    for (int i = 0; i < 40; ++i)
        ticksAllSelected.measure(window,
                                 [&] { vm.toggleOrphanItem("com.vendor99", item(99, i % 5)); });
    ticksAllSelected.print("  the same with all 10,000 selected");
    std::filesystem::remove_all(base);
    return 0;
}
