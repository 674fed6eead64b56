// The real `tarnwick` program on an X server of its own, driven with real
// pointer and keyboard events (xdotool): uninstall an application, then clean
// one group of leftovers, checking what the window shows and the whole
// simulated Mac's tree. Screenshots of each step land in window-artifacts/.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "BuiltMac.h"
#include "RemovalHistory.h"
#include "TreeSnapshot.h"
#include "WindowState.h"
#include "XSession.h"
#include "core/orphans/OrphanScanner.h"
#include "core/planner/ArtifactScanner.h"
#include "core/records/OrphanRecords.h"
#include "core/userdata/History.h"
#include "standin/builder/BundleIcon.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kStepTimeout = 90s;  // a step under the sanitizers on a busy machine
const std::string kApp = "/Applications/Marigold Photos.app";
const std::string kAppName = "Marigold Photos";

nlohmann::json demoDescription() {
    std::ifstream in(TARNWICK_DEMO_DESCRIPTION);
    return nlohmann::json::parse(in);
}

// A path below the root as the tree snapshot names it: "var/…" reaches
// "private/var/…" through the Mac's own link, so the folder is resolved.
std::string relativeTo(const std::string& root, const std::string& path) {
    const std::filesystem::path p(path);
    const auto folder = std::filesystem::canonical(p.parent_path());
    return (folder / p.filename()).lexically_relative(std::filesystem::canonical(root)).string();
}

// Files of the stand-in tools' own state that an uninstall or a cleanup may
// rewrite (loaded launch jobs, registrations …): taken from the tree as found.
TreeSnapshot withToolStateOf(TreeSnapshot expected, const TreeSnapshot& actual) {
    const std::string state = "private/var/db/SimulatedMac/";
    for (const auto& [path, entry] : actual.entries())
        if (path.starts_with(state)) expected = expected.withEntry(path, entry);
    return expected;
}

// The running window and the ways to look at it and act on it.
class Window {
  public:
    Window(XSession& x, const std::string& root, const QString& artifacts)
        : x_(x),
          artifacts_(artifacts),
          stateFile_((artifacts + "/window-state.json").toStdString()) {
        QProcessEnvironment environment = x.environment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("TARNWICK_UI_STATE_FILE", QString::fromStdString(stateFile_));
        app_.setProcessEnvironment(environment);
        app_.setStandardOutputFile(artifacts + "/tarnwick.log");
        app_.setStandardErrorFile(artifacts + "/tarnwick.log", QIODevice::Append);
        app_.start(TARNWICK_WINDOW_PROGRAM, {"--root", QString::fromStdString(root)});
        if (!app_.waitForStarted(10000)) throw std::runtime_error("tarnwick does not start");
        id_ = x.waitForWindow("Tarnwick", kStepTimeout);
    }
    ~Window() {
        app_.terminate();
        if (!app_.waitForFinished(10000)) {
            app_.kill();
            app_.waitForFinished(5000);
        }
    }

    WindowState waitFor(const std::string& what,
                        const std::function<bool(const WindowState&)>& condition) {
        if (app_.state() != QProcess::Running)
            throw std::runtime_error("tarnwick has ended: see tarnwick.log");
        return waitForWindowState(stateFile_, what, condition, kStepTimeout);
    }
    using Match = std::function<bool(const ShownItem&)>;
    using Condition = std::function<bool(const WindowState&)>;

    // Clicks the centre of an enabled item once it stays in place, and clicks again
    // when `effect` does not follow (a click can land while the window is still
    // busy laying out). Effects are the window's immediate answer, never a
    // toggle's undoing, so a second click is harmless.
    void click(const std::string& what, const Match& match, const Condition& effect) {
        const auto deadline = std::chrono::steady_clock::now() + kStepTimeout;
        for (;;) {
            std::optional<std::array<double, 4>> last;
            const auto state = waitFor(what + " (enabled, in place)", [&](const WindowState& s) {
                const auto item = s.find(match);
                if (!item || !item->enabled) {
                    last.reset();
                    return false;
                }
                const std::array<double, 4> rect{item->x, item->y, item->width, item->height};
                const bool settled = last == rect;
                last = rect;
                return settled;
            });
            const auto item = *state.find(match);
            x_.click(id_, item.centerX(), item.centerY());
            try {
                waitForWindowState(stateFile_, what + " taking effect", effect, 15s);
                return;
            } catch (const std::runtime_error&) {
                if (std::chrono::steady_clock::now() > deadline) throw;
            }
        }
    }
    void clickNamed(const std::string& objectName, const Condition& effect) {
        click(
            objectName, [&](const ShownItem& i) { return i.objectName == objectName; }, effect);
    }
    // Gives a text field the keyboard focus.
    void focus(const std::string& objectName) {
        clickNamed(objectName, [&](const WindowState& s) {
            const auto field = s.named(objectName);
            return field && field->focus;
        });
    }
    void typeInto(const std::string& objectName, const std::string& text) {
        focus(objectName);
        x_.type(QString::fromStdString(text));
        waitFor(objectName + " reading \"" + text + "\"", [&](const WindowState& s) {
            const auto field = s.named(objectName);
            return field && field->text == text;
        });
    }
    XSession& x() { return x_; }
    // Also checks that what the picture shows is drawn soundly (the window's layout check).
    QImage screenshot(const QString& name) {
        if (const auto state = WindowState::read(stateFile_)) {
            const auto json = nlohmann::json::parse(state->raw, nullptr, false);
            if (!json.is_discarded() && json.contains("layoutProblems")) {
                EXPECT_EQ(json["layoutProblems"].size(), 0u)
                    << name.toStdString() << ": " << json["layoutProblems"].dump(2);
            }
        }
        return x_.screenshot(id_, artifacts_ + "/" + name + ".png");
    }
    bool running() const { return app_.state() == QProcess::Running; }

  private:
    XSession& x_;
    QString artifacts_;
    std::string stateFile_;
    QProcess app_;
    QString id_;
};

std::optional<int> appCount(const WindowState& state) {
    const auto count = state.named("appCount");
    std::smatch m;
    if (count && std::regex_match(count->text, m, std::regex(R"((\d+) third-party apps)")))
        return std::stoi(m[1]);
    return std::nullopt;
}

// The largest leftover group the window can clean with the user's own rights: files only,
// none that needs an administrator.
std::optional<OrphanGroup> userFileGroup(const BuiltMac& mac) {
    std::optional<OrphanGroup> chosen;
    for (const auto& group : OrphanScanner::scan(mac.host()).groups) {
        bool fits = !group.items.empty();
        for (const auto& item : group.items) {
            fits = fits && item.kind == OrphanItemKind::file && !item.requiresAdmin;
        }
        if (fits && (!chosen || group.items.size() > chosen->items.size())) chosen = group;
    }
    return chosen;
}

// Pixels in `area` within a small distance of the colour 0xRRGGBB.
int pixelsOfColour(const QImage& image, const QRect& area, std::uint32_t rgb) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - int(rgb >> 16 & 0xFF)) <= 6 &&
                std::abs(qGreen(p) - int(rgb >> 8 & 0xFF)) <= 6 &&
                std::abs(qBlue(p) - int(rgb & 0xFF)) <= 6)
                ++count;
        }
    return count;
}

class WindowEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const QStringList missing = XSession::missingTools(); !missing.isEmpty())
            GTEST_SKIP() << "needs " << missing.join(", ").toStdString()
                         << " (scripts/install-deps installs them)";
        QDir(artifacts_).removeRecursively();
        QDir().mkpath(artifacts_);
    }
    const QString artifacts_ = TARNWICK_WINDOW_ARTIFACT_DIR;
};

TEST_F(WindowEndToEnd, UninstallsAnAppAndCleansALeftoverGroupThroughTheWindow) {
    BuiltMac mac(demoDescription());
    const std::string root = mac.root();
    const UninstallPlan plan = ArtifactScanner::buildUninstallPlan(mac.host(), mac.path(kApp));
    std::set<std::string> planned;  // what the window selects by default
    for (const auto& artifact : plan.artifacts)
        if (artifact.selected) planned.insert(relativeTo(root, artifact.path));
    ASSERT_TRUE(planned.contains(relativeTo(root, mac.path(kApp))));
    const auto before = TreeSnapshot::take(root);

    XSession x;
    Window window(x, root, artifacts_);
    try {
        // The list, filtered by typing, and the application chosen with a click.
        const auto listed = window.waitFor("the application list", [](const WindowState& s) {
            return appCount(s).value_or(0) > 0 && s.withText(kAppName, "appList");
        });
        const int installed = *appCount(listed);
        // The row shows the bundle's own icon (loaded in the background): the colour
        // of its square beside the name.
        const auto listedRow = *listed.withText(kAppName, "appList");
        const QRect beside(0, int(listedRow.y) - 10, int(listedRow.x), int(listedRow.height) + 20);
        const auto iconDeadline = std::chrono::steady_clock::now() + kStepTimeout;
        int iconPixels = 0;
        for (;;) {
            iconPixels = pixelsOfColour(window.screenshot("1-app-list"), beside,
                                        standin::iconColorFor(kAppName));
            if (iconPixels > 200 || std::chrono::steady_clock::now() > iconDeadline) break;
            QThread::msleep(300);
        }
        EXPECT_GT(iconPixels, 200) << "the list does not show the bundle's own icon";
        window.typeInto("appFilterField", "marigold");
        window.waitFor("the list filtered to the application", [](const WindowState& s) {
            // One row: the name, the identifier and, once measured, the bundle's size.
            const auto texts = s.texts("appList");
            return s.withText(kAppName, "appList") && texts.size() >= 2 && texts.size() <= 3 &&
                   texts[0] == kAppName && texts[1] == "app.marigold.photos" &&
                   (texts.size() == 2 || texts[2].ends_with("B"));
        });
        window.click(
            "the application's row",
            [](const ShownItem& i) { return i.text == kAppName && i.within("appList"); },
            [](const WindowState& s) { return !s.named("emptyState").has_value(); });

        // The plan: everything the library plans by default is selected.
        const std::string selected = "Selected: " + std::to_string(planned.size()) + " item(s)";
        window.waitFor("the plan with its default selection", [&](const WindowState& s) {
            const auto summary = s.named("selectedSummary");
            const auto button = s.named("moveToTrashButton");
            return summary && summary->text.starts_with(selected + " •") && button &&
                   button->enabled;
        });
        window.screenshot("2-plan");
        window.clickNamed("moveToTrashButton", [](const WindowState& s) {
            return s.named("confirmDestructive").has_value();
        });
        window.waitFor("the confirmation", [&](const WindowState& s) {
            return s.withText("Move " + std::to_string(planned.size()) + " item(s) to Trash?") &&
                   s.named("confirmDestructive");
        });
        window.screenshot("3-confirm");
        window.clickNamed("confirmDestructive", [](const WindowState& s) {
            return !s.named("confirmDestructive").has_value();
        });

        // The report, one row per step, and the application gone from the list.
        const auto reported = window.waitFor("the removal report", [](const WindowState& s) {
            const auto title = s.named("reportTitle");
            return title &&
                   title->text.starts_with("Uninstall & Verification Complete — Reclaimed ");
        });
        window.screenshot("4-report");
        // Rows show the Mac's own paths; the plan knows where each lies on disk.
        std::map<std::string, std::string> onDisk;
        for (const auto& artifact : plan.artifacts) {
            onDisk[mac.host().displayPath(artifact.path)] = relativeTo(root, artifact.path);
            onDisk[abbreviatingWithTilde(artifact.path, mac.host().home)] =
                relativeTo(root, artifact.path);  // paths in the home read "~/…"
        }
        auto expected = before;
        std::set<std::string> moved;
        std::vector<std::pair<std::string, std::string>> trashed;  // original, Trash name
        const std::regex row(R"(Move to Trash: (.*) — Moved to Trash \((.*)\))");
        for (const auto& text : reported.texts("removalReportCard")) {
            std::smatch m;
            if (!std::regex_match(text, m, row)) continue;
            // "/var" is "/private/var" on a Mac; a removal names the shorter form.
            std::string shown = m[1];
            if (!onDisk.contains(shown)) shown = "/private" + shown;
            ASSERT_TRUE(onDisk.contains(shown)) << text;
            moved.insert(onDisk[shown]);
            trashed.emplace_back(onDisk[shown], m[2].str());
            expected = expected.withMoved(onDisk[shown], "Users/alex/.Trash/" + m[2].str());
        }
        EXPECT_EQ(moved, planned);
        const auto afterUninstall = TreeSnapshot::take(root);
        EXPECT_EQ(
            TreeSnapshot::differences(withHistoryFrom(withToolStateOf(expected, afterUninstall),
                                                      afterUninstall, "Users/alex"),
                                      afterUninstall),
            "");
        EXPECT_TRUE(afterUninstall.contains("Users/alex/.Trash/Marigold Photos.app"));

        window.waitFor("the filtered list empty", [&](const WindowState& s) {
            return appCount(s) == installed - 1 && s.texts("appList").empty();
        });
        window.focus("appFilterField");
        window.x().key("Escape");  // clears the filter
        window.waitFor("the whole list again", [&](const WindowState& s) {
            const auto filter = s.named("appFilterField");
            return filter && filter->text.empty() && s.withText("Brightpath Shield", "appList");
        });
        window.screenshot("5-app-gone");

        // Leftovers: scan, narrow the list to one group, tick the group, remove it.
        const auto group = userFileGroup(mac);
        ASSERT_TRUE(group) << "the demo Mac has no leftover group of plain user files";
        window.clickNamed("modeButton1", [](const WindowState& s) {
            return s.named("sidebarScanButton").has_value();
        });
        window.clickNamed("sidebarScanButton", [](const WindowState& s) {
            return s.named("scanningState") || s.named("orphanList");
        });
        window.waitFor("the scan's groups", [&](const WindowState& s) {
            return s.named("orphanList") && s.named("orphanFilterField") &&
                   !s.named("scanningState").has_value();
        });
        window.screenshot("6-leftovers");
        window.typeInto("orphanFilterField", group->identifier);
        window.waitFor("the list filtered to the group", [&](const WindowState& s) {
            return s.withText(group->displayName, "orphanList").has_value();
        });
        const std::string groupCheck = "Select all of " + group->displayName;
        const auto isGroupCheck = [&](const ShownItem& i) { return i.name == groupCheck; };
        window.click("the group's check box", isGroupCheck, [&](const WindowState& s) {
            const auto box = s.find(isGroupCheck);
            return box && box->checked == true;
        });
        const std::string count = std::to_string(group->items.size());
        window.waitFor("the whole group selected", [&](const WindowState& s) {
            const auto summary = s.named("orphanSelectedSummary");
            return summary && summary->text.starts_with("Selected: " + count + " item(s) •");
        });
        window.clickNamed("removeLeftoversButton", [](const WindowState& s) {
            return s.named("confirmDestructive").has_value();
        });
        window.waitFor("the leftover confirmation", [&](const WindowState& s) {
            return s.withText("Remove " + count + " selected leftover trace(s)?") &&
                   s.named("confirmDestructive");
        });
        window.screenshot("7-leftovers-confirm");
        window.clickNamed("confirmDestructive", [](const WindowState& s) {
            return !s.named("confirmDestructive").has_value();
        });
        // The summary heads the list, which the filter now leaves empty.
        window.waitFor("the group gone", [&](const WindowState& s) {
            return s.withText("No Matching Leftovers Found").has_value();
        });
        window.focus("orphanFilterField");
        window.x().key("Escape");  // clears the filter
        window.waitFor("the leftover report", [&](const WindowState& s) {
            const auto summary = s.named("orphanRemovalSummaryText");
            return summary &&
                   summary->text.starts_with("Cleaned " + count + " leftover trace(s) (");
        });
        window.screenshot("8-leftovers-report");

        // Where each item went: the leftover removal's entry in the history (names the Trash
        // already holds get a time-stamped one).
        std::map<std::string, std::string> trashPathOf;
        for (const auto& entry : UserData::readHistory(mac.host()).entries)
            if (entry.kind == UserData::RemovalKind::leftovers)
                for (const auto& line : entry.actions)
                    if (line.trashedItem) trashPathOf[line.path] = line.trashedItem->trashPath;
        auto expectedClean = afterUninstall;
        for (const auto& item : group->items) {
            ASSERT_TRUE(trashPathOf.contains(item.path)) << item.path;
            expectedClean = expectedClean.withMoved(relativeTo(root, item.path),
                                                    relativeTo(root, trashPathOf[item.path]));
        }
        const auto afterClean = TreeSnapshot::take(root);
        EXPECT_EQ(
            TreeSnapshot::differences(withHistoryFrom(withToolStateOf(expectedClean, afterClean),
                                                      afterClean, "Users/alex"),
                                      afterClean),
            "");

        // Back to the uninstall's report: Put Back returns what it moved to the Trash.
        window.clickNamed("modeButton0", [](const WindowState& s) {
            return s.named("putBackButton").has_value();
        });
        const std::string putBackCount = std::to_string(trashed.size());
        window.clickNamed("putBackButton", [](const WindowState& s) {
            return s.named("confirmDestructive").has_value();
        });
        window.waitFor("the put-back confirmation", [&](const WindowState& s) {
            return s.withText("Put back " + putBackCount + " item(s)?") &&
                   s.named("confirmDestructive");
        });
        window.clickNamed("confirmDestructive", [](const WindowState& s) {
            return !s.named("confirmDestructive").has_value();
        });
        window.waitFor("the put-back report", [&](const WindowState& s) {
            const auto title = s.named("putBackTitle");
            return title &&
                   title->text.starts_with("Put back " + putBackCount + " item(s) of " + kAppName);
        });
        window.screenshot("9-put-back");
        auto expectedBack = afterClean;
        for (const auto& [original, trashName] : trashed)
            expectedBack = expectedBack.withMoved("Users/alex/.Trash/" + trashName, original);
        const auto afterBack = TreeSnapshot::take(root);
        EXPECT_EQ(TreeSnapshot::differences(withToolStateOf(expectedBack, afterBack), afterBack),
                  "");

        // The history lists both removals, the uninstall's with nothing left to put back.
        window.clickNamed("historyButton", [](const WindowState& s) {
            return s.named("historySheet").has_value() || s.withText("Removal History").has_value();
        });
        window.waitFor("the history's two entries", [&](const WindowState& s) {
            return s.withText("Uninstall: " + kAppName) &&
                   s.withText("Leftovers: " + group->displayName);
        });
        window.screenshot("10-history");
        EXPECT_TRUE(window.running()) << "the window ended during the run; see tarnwick.log";
    } catch (const std::exception& error) {
        try {
            window.screenshot("failure");
        } catch (...) {
        }
        FAIL() << error.what() << "\n(screenshots and tarnwick.log in " << artifacts_.toStdString()
               << ")";
    }
}

}  // namespace
}  // namespace tarnwick::testing
