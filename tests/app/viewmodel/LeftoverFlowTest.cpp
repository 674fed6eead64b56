/*
 * Tests the leftover flow of the view model with fake scan and trash operations. LeftoverFixture
 * replaces scanForOrphans with a queue of prepared results and trashOrphanItems with a recorder
 * that returns a preset report. Each test fills scans and nextReport, builds the view model from
 * operations(), and scans before toggling, filtering or trashing. The last test calls the
 * Selections message builders directly.
 */
#include "LeftoverFlowTest.h"

#include <QSignalSpy>
#include <QTest>

#include "ViewModelFixture.h"
#include "app/viewmodel/Selections.h"
#include "app/viewmodel/TarnwickViewModel.h"

using namespace tarnwick;
using namespace tarnwick::app;
using namespace tarnwick::testing;

namespace {

const nlohmann::json kMac = {{"apps", {appEntry("Alpha", "com.alphaworks.alpha")}}};

// Three groups of traces of gone vendors; the scan hands out `scans` results in turn.
struct LeftoverFixture {
    BuiltMac mac{kMac};
    // Each scan removes the front entry, so tests queue one result for every scan they start.
    std::vector<OrphanScanResult> scans;
    // One entry per trash call, listing the paths in the order they were passed.
    std::vector<std::vector<std::string>> trashed;
    RemovalReport nextReport;
    TarnwickViewModel* vm = nullptr;

    // Paths under the simulated home's Library; the faked operations never touch them on disk.
    std::string p(const std::string& rel) { return mac.path("/Users/alex/Library/" + rel); }

    // Three groups with four items: Gonesoft has two of 100 and 10 bytes, Old Tools one of 1000,
    // Faded Writer one of 5.
    OrphanScanResult standard() {
        OrphanScanResult r;
        r.installedAppCount = 1;
        r.groups = {
            orphanGroup("com.gonesoft", "Gonesoft",
                        {orphanItem(p("Caches/com.gonesoft.a"), 100),
                         orphanItem(p("Preferences/com.gonesoft.a.plist"), 10)}),
            orphanGroup("org.oldtools", "Old Tools", {orphanItem(p("Logs/OldTools"), 1000)}),
            orphanGroup("net.faded.writer", "Faded Writer",
                        {orphanItem(p("Application Support/Faded"), 5)})};
        return r;
    }

    LibraryOperations operations() {
        LibraryOperations ops = libraryOperations();
        // Reports one progress step before answering, then hands out the next queued result.
        ops.scanForOrphans = [this](const Host&, const ProgressObserver& progress) {
            if (progress) progress(ProgressUpdate{.phase = "Indexing", .done = 1, .total = 3});
            OrphanScanResult r = scans.front();
            scans.erase(scans.begin());
            return r;
        };
        // Records what was asked and returns nextReport whatever the items were.
        ops.trashOrphanItems = [this](const Host&, const std::vector<OrphanItem>& items) {
            std::vector<std::string> paths;
            for (const auto& i : items) paths.push_back(i.path);
            trashed.push_back(paths);
            return nextReport;
        };
        return ops;
    }

    void scan(TarnwickViewModel& model) {
        model.scanForOrphans();
        // Scanning is set as soon as the call returns; the result arrives later from the
        // background.
        QVERIFY(model.isScanningOrphans());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isScanningOrphans(), kLibraryWaitMs);
    }
};

// Indexes the unfiltered groups, so hidden groups can still be checked.
bool selected(const TarnwickViewModel& vm, std::size_t g, std::size_t i) {
    return vm.orphanGroups()[g].items[i].selected;
}

}  // namespace

void LeftoverFlowTest::scanReplacesGroupsAndHidesTheLastReport() {
    LeftoverFixture f;
    f.scans = {f.standard(), f.standard()};
    TarnwickViewModel vm(f.mac.host(), f.operations());
    QVERIFY(!vm.orphanResult());
    f.scan(vm);
    // A fresh scan selects nothing.
    QCOMPARE(vm.orphanGroups().size(), 3u);
    QCOMPARE(vm.selectedOrphanItems().size(), 0u);
    vm.toggleOrphanGroup("org.oldtools", true);
    f.nextReport = reportOf({f.p("Logs/OldTools")}, {});
    vm.trashSelectedOrphans();
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isRemoving(), kLibraryWaitMs);
    QVERIFY(vm.lastOrphanRemovalReport());
    // Old Tools was trashed, so its group leaves the shown groups while orphanResult keeps all
    // three.
    QCOMPARE(vm.orphanGroupCount(), 2);
    QCOMPARE(vm.orphanResult()->groups.size(), 3u);  // the scan's result stays as scanned

    vm.setOrphanSearch("gone");
    vm.scanForOrphans();
    // Starting a new scan clears the last removal report at once.
    QVERIFY(!vm.lastOrphanRemovalReport());
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isScanningOrphans(), kLibraryWaitMs);
    QCOMPARE(vm.orphanGroups().size(), 3u);
    QCOMPARE(vm.orphanSearch(), "gone");  // the filter survives a scan
    // "gone" matches only Gonesoft among the three.
    QCOMPARE(vm.filteredOrphanGroupsModel()->groupCount(), 1);
}

void LeftoverFlowTest::groupAndItemToggles() {
    LeftoverFixture f;
    f.scans = {f.standard()};
    TarnwickViewModel vm(f.mac.host(), f.operations());
    f.scan(vm);
    OrphanListModel& rows = *vm.filteredOrphanGroupsModel();
    // Rows are flattened, each group header followed by its items: 3 + 4 = 7.
    QCOMPARE(rows.rowCount(), 7);  // three headers and four items

    vm.toggleOrphanGroup("com.gonesoft", true);
    QVERIFY(selected(vm, 0, 0) && selected(vm, 0, 1));
    QCOMPARE(rows.data(rows.index(0), OrphanListModel::FullySelectedRole), true);
    vm.toggleOrphanItem("com.gonesoft", q(f.p("Preferences/com.gonesoft.a.plist")));
    QVERIFY(selected(vm, 0, 0) && !selected(vm, 0, 1));
    QCOMPARE(rows.data(rows.index(0), OrphanListModel::FullySelectedRole), false);
    // Only the 100-byte cache remains selected.
    QCOMPARE(vm.selectedOrphanBytes(), 100);

    vm.toggleOrphanItem("com.gonesoft", q(f.p("Preferences/com.gonesoft.a.plist")));
    QSignalSpy changes(&vm, &TarnwickViewModel::orphanSelectionChanged);
    vm.toggleOrphanGroup("com.gonesoft", true);  // already all selected: same state
    QVERIFY(selected(vm, 0, 0) && selected(vm, 0, 1));
    vm.toggleOrphanGroup("com.gonesoft", false);
    QVERIFY(!selected(vm, 0, 0) && !selected(vm, 0, 1));
    // An unknown group and an item path from another group both leave the selection as it was.
    vm.toggleOrphanGroup("no.such.group", true);
    vm.toggleOrphanItem("org.oldtools", q(f.p("Caches/com.gonesoft.a")));  // item of another group
    QCOMPARE(vm.selectedOrphanItems().size(), 0u);
}

void LeftoverFlowTest::filterHidesGroupsWhoseSelectionStillCounts() {
    LeftoverFixture f;
    f.scans = {f.standard()};
    TarnwickViewModel vm(f.mac.host(), f.operations());
    f.scan(vm);
    vm.toggleOrphanGroup("org.oldtools", true);
    // Surrounding spaces and case are ignored, so this matches Faded Writer.
    vm.setOrphanSearch("  FADED ");
    QCOMPARE(vm.filteredOrphanGroups().size(), 1u);
    QCOMPARE(vm.filteredOrphanGroupsModel()->groupCount(), 1);
    QCOMPARE(vm.selectedOrphanCount(), 1);  // Old Tools is hidden but still selected
    QCOMPARE(vm.selectedOrphanBytes(), 1000);

    vm.setOrphanSearch("net.faded");  // the identifier, not the name
    QCOMPARE(vm.filteredOrphanGroups().size(), 1u);
    vm.setOrphanSearch("nothing like it");
    QCOMPARE(vm.filteredOrphanGroups().size(), 0u);
    QCOMPARE(vm.filteredOrphanGroupsModel()->rowCount(), 0);

    f.nextReport = reportOf({f.p("Logs/OldTools")}, {});
    // Only the hidden but selected Old Tools item reaches the trash call.
    vm.trashSelectedOrphans();
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isRemoving(), kLibraryWaitMs);
    QCOMPARE(f.trashed.size(), 1u);
    QCOMPARE(f.trashed[0], std::vector<std::string>{f.p("Logs/OldTools")});
    vm.setOrphanSearch("");
    // With Old Tools removed, two groups remain under an empty search.
    QCOMPARE(vm.filteredOrphanGroupsModel()->groupCount(), 2);
}

void LeftoverFlowTest::removalShrinksGroupsAndDropsEmptyOnes() {
    LeftoverFixture f;
    f.scans = {f.standard()};
    TarnwickViewModel vm(f.mac.host(), f.operations());
    f.scan(vm);
    vm.toggleOrphanGroup("com.gonesoft", true);
    vm.toggleOrphanGroup("org.oldtools", true);
    // The plist fails while the cache and Old Tools succeed.
    f.nextReport = reportOf({f.p("Caches/com.gonesoft.a"), f.p("Logs/OldTools")},
                            {f.p("Preferences/com.gonesoft.a.plist")});
    vm.trashSelectedOrphans();
    QVERIFY(vm.isRemoving());
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isRemoving(), kLibraryWaitMs);
    // Old Tools, now empty, is dropped. Gonesoft keeps only its failed plist, and the group order
    // is kept.
    QCOMPARE(vm.orphanGroups().size(), 2u);
    QCOMPARE(vm.orphanGroups()[0].identifier, "com.gonesoft");
    QCOMPARE(vm.orphanGroups()[0].items.size(), 1u);
    QVERIFY(selected(vm, 0, 0));  // the failed one stays, still selected
    QCOMPARE(vm.orphanGroups()[1].identifier, "net.faded.writer");
    const QVariantMap report = vm.orphanRemovalReportInfo();
    QCOMPARE(report.value("allSucceeded").toBool(), false);
    QCOMPARE(report.value("failures").toList().size(), 1);
}

void LeftoverFlowTest::samePathInTwoGroupsLeavesBoth() {
    LeftoverFixture f;
    OrphanScanResult r = f.standard();
    const std::string shared = f.p("Caches/com.gonesoft.a");
    // Faded Writer gets the same path as Gonesoft's cache, but only Gonesoft's copy is selected.
    r.groups[2].items.push_back(orphanItem(shared, 100));
    f.scans = {r};
    TarnwickViewModel vm(f.mac.host(), f.operations());
    f.scan(vm);
    vm.toggleOrphanItem("com.gonesoft", q(shared));
    f.nextReport = reportOf({shared}, {});
    vm.trashSelectedOrphans();
    QTRY_VERIFY_WITH_TIMEOUT(!vm.isRemoving(), kLibraryWaitMs);
    // The trashed path goes from every group, including the one where it was not selected. Each
    // group still has another item, so all three remain.
    for (const auto& group : vm.orphanGroups())
        for (const auto& item : group.items) QVERIFY(item.path != shared);
    QCOMPARE(vm.orphanGroups().size(), 3u);
}

void LeftoverFlowTest::nothingSelectedRemovesNothing() {
    LeftoverFixture f;
    f.scans = {f.standard()};
    TarnwickViewModel vm(f.mac.host(), f.operations());
    f.scan(vm);
    QSignalSpy removing(&vm, &TarnwickViewModel::isRemovingChanged);
    vm.trashSelectedOrphans();
    // With nothing selected, no removal starts, no signal is sent and the trash operation is never
    // called.
    QCOMPARE(removing.count(), 0);
    QVERIFY(f.trashed.empty());
}

void LeftoverFlowTest::confirmationMessageNamesEachKind() {
    using K = OrphanItemKind;
    // The last argument flags both receipts, which gives the "2 system item(s)" in the expected
    // message.
    const std::vector<OrphanItem> mixed{orphanItem("pkg:a", 0, K::pkgReceipt, true),
                                        orphanItem("pkg:b", 0, K::pkgReceipt, true),
                                        orphanItem("keychain:cert:c", 0, K::keychainCertificate),
                                        orphanItem("/x/file", 5, K::file)};
    QCOMPARE(
        Selections::orphanRemovalMessage(mixed),
        "Files & folders are moved to Trash (recoverable). 2 .pkg receipt(s) will be forgotten "
        "via pkgutil. 1 Login Keychain item(s)/certificate(s) will be deleted permanently. 2 "
        "system item(s) will use a single macOS administrator prompt.");
    // A selection of plain files yields only the first sentence.
    QCOMPARE(Selections::orphanRemovalMessage({orphanItem("/x/file", 5)}),
             "Files & folders are moved to Trash (recoverable).");
    // Read from the groups, only the selected items count.
    std::vector<OrphanGroup> groups{orphanGroup("a", "A", {mixed[0], mixed[1]}),
                                    orphanGroup("b", "B", {mixed[2], mixed[3]})};
    // Selected are receipt a, the keychain certificate and the file, so the message counts 1
    // receipt, not 2.
    for (auto* item : {&groups[0].items[0], &groups[1].items[0], &groups[1].items[1]})
        item->selected = true;
    QCOMPARE(Selections::selectedOrphansRemovalMessage(groups),
             Selections::orphanRemovalMessage({mixed[0], mixed[2], mixed[3]}));
    QVERIFY(Selections::selectedOrphansRemovalMessage(groups).contains("1 .pkg receipt(s)"));
    // A LaunchServices registration adds its own sentence after the files sentence.
    QCOMPARE(
        Selections::orphanRemovalMessage({orphanItem("lsreg:x", 0, K::launchServicesRegistration)}),
        "Files & folders are moved to Trash (recoverable). Dead LaunchServices entries/handlers "
        "will be pruned.");
}
