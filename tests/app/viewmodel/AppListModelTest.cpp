/*
 * Drives InstalledAppListModel through filter steps and list replacements.
 * QAbstractItemModelTester checks that the model stays consistent, and QSignalSpy counts resets,
 * inserts and removals. appsNamed builds apps whose path and bundle ID follow from the name, and
 * shownNames reads the visible names back. Each test compares both the rows and the signal counts
 * with expected values, and persistent indexes check that a row which stays keeps its identity for
 * the view.
 */
#include "AppListModelTest.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "app/models/InstalledAppListModel.h"

using namespace tarnwick;
using namespace tarnwick::app;

namespace {

// Each path is /Applications/<name>.app and each bundle ID is com.example.<name>, so distinct
// names give distinct paths for rowOfPath and listReplaced to tell apart.
std::vector<InstalledApp> appsNamed(const QStringList& names) {
    std::vector<InstalledApp> apps;
    for (const QString& name : names) {
        InstalledApp app;
        app.name = name.toStdString();
        app.path = "/Applications/" + app.name + ".app";
        app.bundleID = "com.example." + app.name;
        apps.push_back(app);
    }
    return apps;
}

QStringList shownNames(const InstalledAppListModel& model) {
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.data(model.index(row), InstalledAppListModel::NameRole).toString();
    return names;
}

// Counts what the model tells its views.
struct Signals {
    // A spy records one entry per emission, so a count is the number of contiguous runs the model
    // reported, not the number of rows.
    QSignalSpy resets, inserts, removes;
    explicit Signals(InstalledAppListModel& model)
        : resets(&model, &QAbstractItemModel::modelReset),
          inserts(&model, &QAbstractItemModel::rowsInserted),
          removes(&model, &QAbstractItemModel::rowsRemoved) {}
    // Called before each step so the counts reflect only that step's change.
    void clear() {
        resets.clear();
        inserts.clear();
        removes.clear();
    }
};

}  // namespace

void AppListModelTest::filterStepsMoveOnlyTheRowsThatChange() {
    const std::vector<InstalledApp> apps = appsNamed({"A", "B", "C", "D", "E", "F"});
    InstalledAppListModel model(apps);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Signals seen(model);

    struct Step {
        std::vector<std::size_t> rows;
        QStringList shown;
        int inserts, removes;  // runs of rows told to the view
    };
    // The model starts with no rows, so the first step inserts all six as one run. Going from
    // B,D,F to A,B,C,D inserts A before B and C between B and D (two runs) and removes F (one
    // run). Repeating the same rows signals nothing. From A,B,C,D to D,E, A to C leave as one run
    // and E arrives as one.
    const std::vector<Step> steps{
        {{0, 1, 2, 3, 4, 5}, {"A", "B", "C", "D", "E", "F"}, 1, 0},
        {{1, 3, 5}, {"B", "D", "F"}, 0, 3},
        {{0, 1, 2, 3}, {"A", "B", "C", "D"}, 2, 1},
        {{0, 1, 2, 3}, {"A", "B", "C", "D"}, 0, 0},
        {{3, 4}, {"D", "E"}, 1, 1},
        {{}, {}, 0, 1},
    };
    for (const Step& step : steps) {
        // Found before the step so its row afterwards can be compared; it stays invalid while D is
        // not shown.
        QPersistentModelIndex d;
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.data(model.index(row), InstalledAppListModel::NameRole) == "D")
                d = model.index(row);
        seen.clear();
        model.showRows(step.rows);
        QCOMPARE(shownNames(model), step.shown);
        QCOMPARE(seen.resets.count(), 0);
        QCOMPARE(seen.inserts.count(), step.inserts);
        QCOMPARE(seen.removes.count(), step.removes);
        // A row that stays is the same row to the view.
        if (d.isValid() && step.shown.contains("D"))
            QCOMPARE(d.row(), int(step.shown.indexOf("D")));
    }
    // The last step shows no rows, so no path has a row and the answer is -1.
    QCOMPARE(model.rowOfPath("/Applications/B.app"), -1);
}

void AppListModelTest::replacedListKeepsTheRowsThatStay() {
    std::vector<InstalledApp> apps = appsNamed({"A", "B", "C", "D"});
    InstalledAppListModel model(apps);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Shows A, C and D, which puts C at row 1.
    model.showRows({0, 2, 3});
    const QPersistentModelIndex c = model.index(1);
    Signals seen(model);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // B was uninstalled, E appeared and C has a new version.
    const std::vector<std::string> shown = model.shownPaths();
    // The shown paths are read before the vector changes, and listReplaced gets them with the new
    // row indices. The test expects the model to see this reassigned vector, since the names shown
    // afterwards come from it.
    apps = appsNamed({"A", "C", "D", "E"});
    apps[1].version = "2.0";
    model.listReplaced(shown, {0, 1, 2, 3});
    QCOMPARE(shownNames(model), QStringList({"A", "C", "D", "E"}));
    QCOMPARE(seen.resets.count(), 0);
    // B leaving is a removal and E arriving is one insert run. C keeps row 1, and its new version
    // reaches the view through dataChanged rather than by reinsertion.
    QCOMPARE(seen.inserts.count(), 1);
    QCOMPARE(c.row(), 1);
    QVERIFY(changed.count() > 0);
    QCOMPARE(model.data(c, InstalledAppListModel::VersionRole).toString(), "2.0");

    // The uninstalled app shown alone: it leaves, nothing else arrives.
    model.showRows({1});
    // Row 1 is C after the replacement above.
    const std::vector<std::string> onlyC = model.shownPaths();
    apps = appsNamed({"A", "D", "E"});
    // C is absent from the new vector and no rows are requested, so its row is only removed.
    model.listReplaced(onlyC, {});
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(seen.resets.count(), 0);
}

void AppListModelTest::reorderedListResets() {
    std::vector<InstalledApp> apps = appsNamed({"A", "B", "C"});
    InstalledAppListModel model(apps);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.showRows({0, 1, 2});
    Signals seen(model);
    const std::vector<std::string> shown = model.shownPaths();
    apps = appsNamed({"C", "B", "A"});
    // The same three paths in reversed order: unlike the cases above, the test expects exactly one
    // reset here.
    model.listReplaced(shown, {0, 1, 2});
    QCOMPARE(shownNames(model), QStringList({"C", "B", "A"}));
    QCOMPARE(seen.resets.count(), 1);
}
