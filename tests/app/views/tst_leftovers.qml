import QtQuick
import QtTest
import Tarnwick

Item {
    id: root
    width: 1080
    height: 720

    Component {
        id: contentComponent
        MainContent { anchors.fill: parent }
    }

    TestCase {
        name: "Leftovers"
        when: windowShown
        property var content: null

        function cleanup() {
            root.width = 1080
            root.height = 720
        }
        function load(state) {
            verify(driver.enter("leftovers", state), "entering " + state)
            content = createTemporaryObject(contentComponent, root,
                                            { viewModel: driver.viewModel, desktop: driver.desktop })
            verify(content)
            waitForRendering(content)
        }
        function find(name) {
            const item = findChild(content, name)
            verify(item, name + " exists")
            return item
        }
        function findAllVisible(item, name) {
            let found = []
            const children = item.children || []
            for (let i = 0; i < children.length; ++i) {
                const child = children[i]
                if (!child.visible) continue
                if (child.objectName === name) found.push(child)
                found = found.concat(findAllVisible(child, name))
            }
            return found.sort((a, b) => a.mapToItem(null, 0, 0).y - b.mapToItem(null, 0, 0).y)
        }
        function shown(name) {
            const item = findChild(content, name)
            return item !== null && item.visible
        }

        function test_neverScanned() {
            load("neverScanned")
            verify(shown("neverScannedState"))
            verify(!shown("lastScanBox"))
            verify(find("scanNowButton").enabled)
        }

        function test_scanning() {
            load("scanning")
            verify(shown("scanningState"))
            verify(!find("scanNowButton").enabled)
            verify(!find("sidebarScanButton").enabled)
            compare(find("sidebarScanButton").text, "Scanning…")
            verify(find("scanProgress").text.startsWith("Walking ~/Library — 7 of 21"))
            driver.releaseHeldWork()
        }

        function test_resultsAndToggles() {
            load("results")
            verify(shown("orphanList"))
            verify(shown("coverageBanner"))
            const vm = driver.viewModel
            compare(find("foundLine").text, "Found 3 candidate group(s) (" + vm.orphanGroupsBytesText + ")")
            compare(find("orphanSelectedSummary").text,
                    "Selected: " + vm.selectedOrphanCount + " item(s) • " + vm.selectedOrphanBytesText)
            verify(find("removeLeftoversButton").enabled)
            const before = vm.selectedOrphanCount
            const list = find("orphanList")
            list.forceActiveFocus()
            list.currentIndex = list.count - 1  // the last item
            keyClick(Qt.Key_Space)
            compare(vm.selectedOrphanCount, before + 1)
        }

        function test_confirmationSpellsOutEachKind() {
            load("results")
            const screen = find("leftoverScanner")
            screen.showConfirmOrphans = true
            const dialog = find("confirmOrphans")
            tryVerify(() => dialog.opened)
            compare(dialog.title, "Remove 5 selected leftover trace(s)?")
            compare(find("confirmMessage").text,
                    "Files & folders are moved to Trash (recoverable). 1 .pkg receipt(s) will be forgotten via pkgutil. 1 Login Keychain item(s)/certificate(s) will be deleted permanently. 1 system item(s) will use a single macOS administrator prompt.")
            compare(find("confirmDestructive").text, "Remove Selected (" + driver.viewModel.selectedOrphanBytesText + ")")
            find("confirmCancel").clicked()
            tryVerify(() => !screen.showConfirmOrphans)
        }

        // The group's box: ticked when every item is, a dash when only some are.
        function test_groupBoxShowsAPartialSelection() {
            load("results")
            const vm = driver.viewModel
            const boxes = () => findAllVisible(find("orphanList"), "groupCheck")
            compare(boxes()[0].checkState, Qt.Checked)       // Vellumsoft: all ticked
            compare(boxes()[1].checkState, Qt.PartiallyChecked)  // Quaystack: one of two
            compare(boxes()[2].checkState, Qt.Unchecked)
            mouseClick(boxes()[1])
            compare(boxes()[1].checkState, Qt.Checked)
            mouseClick(boxes()[1])
            compare(boxes()[1].checkState, Qt.Unchecked)
            vm.toggleOrphanItem("com.vellumsoft", "pkg:com.vellumsoft.writer.pkg")
            compare(boxes()[0].checkState, Qt.PartiallyChecked)
        }

        function test_waitingStatesAreCentred_data() {
            return [{ tag: "neverScanned", state: "neverScanned", column: "neverScannedState" },
                    { tag: "scanning", state: "scanning", column: "scanningState" }]
        }
        function test_waitingStatesAreCentred(data) {
            load(data.state)
            const state = find(data.column)
            const detail = find("leftoverScanner")
            const middle = detail.mapToItem(null, detail.width / 2, 0).x
            for (let i = 0; i < state.children.length; ++i) {
                const part = state.children[i]
                const centre = part.mapToItem(null, part.width / 2, 0).x
                verify(Math.abs(centre - middle) <= 2, "part " + i + " centred at " + centre + ", the screen at " + middle)
                if (part.contentWidth !== undefined)  // a text: its lines centred in its box
                    verify(part.horizontalAlignment === Text.AlignHCenter || Math.abs(part.contentWidth - part.width) < 2)
            }
            driver.releaseHeldWork()
        }

        function test_nothingFoundUntilTheFilterIsCleared() {
            load("nothingFound")
            verify(shown("nothingFoundState"))
            const field = find("orphanFilterField")
            field.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(driver.viewModel.orphanSearch, "")
            tryVerify(() => shown("orphanList"))
        }

        function test_removeButtonDisabledWhileRemoving() {
            load("removing")
            verify(!find("removeLeftoversButton").enabled)
            driver.releaseHeldWork()
            tryVerify(() => !driver.viewModel.isRemoving)
        }

        function test_summaryInViewAfterARemoval() {
            root.height = 380
            load("removing")
            const list = find("orphanList")
            list.currentIndex = list.count - 1  // where the keyboard left it
            list.positionViewAtEnd()
            verify(list.contentY > 0, "the list is scrolled down")
            driver.releaseHeldWork()
            tryVerify(() => driver.viewModel.hasOrphanRemovalReport && !driver.viewModel.isRemoving)
            tryVerify(() => {
                const summary = findChild(content, "orphanRemovalSummary")
                if (!summary || !summary.visible) return false
                const top = summary.mapToItem(list, 0, 0).y
                const headerTop = list.headerItem.mapToItem(list, 0, 0).y
                return headerTop >= -1 && top >= 0 && top + summary.height <= list.height
            }, 5000, "the list shows its head: the banner and the removal summary")
        }

        function test_report() {
            load("report")
            verify(shown("orphanRemovalSummary"))
            compare(find("orphanRemovalSummaryText").text.indexOf("Cleaned 4 trace(s) ("), 0)
            verify(find("orphanRemovalSummaryText").text.endsWith("— 1 item(s) could not be removed."))
            compare(find("foundLine").text, "Found 3 candidate group(s) (" + driver.viewModel.orphanGroupsBytesText + ")")
        }
    }
}
