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
        name: "Uninstaller"
        when: windowShown
        property var content: null

        function cleanup() {
            root.width = 1080
            root.height = 720
        }
        function load(state) {
            verify(driver.enter("uninstaller", state), "entering " + state)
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
        function findAll(item, name) {
            let found = []
            const children = item.children || []
            for (let i = 0; i < children.length; ++i) {
                const child = children[i]
                if (child.objectName === name) found.push(child)
                found = found.concat(findAll(child, name))
            }
            return found
        }
        function shown(name) {
            const item = findChild(content, name)
            return item !== null && item.visible
        }

        function test_empty() {
            load("empty")
            verify(shown("emptyState"))
            verify(!shown("inspectingState") && !shown("failedState") && !shown("planState"))
            compare(find("appCount").text, driver.viewModel.installedAppCount + " third-party apps")
        }

        function test_inspecting() {
            load("inspecting")
            verify(shown("inspectingState"))
            verify(!shown("planState"))
            driver.releaseHeldWork()
        }

        function test_failed() {
            load("failed")
            verify(shown("failedState"))
            compare(find("unavailableDescription").text, driver.viewModel.scanError)
            verify(driver.viewModel.scanError.length > 0)
        }

        function test_planWithBlockersProcessesAndCoverage() {
            load("plan")
            verify(shown("planState"))
            verify(shown("blockersCard"))
            verify(find("processesTitle").text.startsWith("App is currently running (1 process(es))"))
            compare(find("quitButton").text, "Quit App Normally")
            compare(find("coverageTitle").text, "Incomplete Scan Coverage (2 protected folder(s))")
            verify(find("coveragePaths").text.startsWith("macOS denied read access to: ~/Library/Mail"))
            const button = find("moveToTrashButton")
            verify(!button.enabled, "blocked by blockers and a running process")
            mouseClick(find("overrideBlockers"))
            verify(driver.viewModel.allowOverrideBlockers)
            verify(!button.enabled, "still blocked by the running process")
            verify(!shown("removalReportCard"))
        }

        function test_systemExtensionsShownAsFields() {
            load("plan")
            const card = find("blockersCard")
            const shownIdentifiers = []
            const details = []
            for (const box of findAll(card, "registration")) {
                if (!box.visible) continue
                shownIdentifiers.push(findChild(box, "registrationIdentifier").text)
                details.push(findChild(box, "registrationDetails").text)
            }
            compare(shownIdentifiers, ["net.harborline.vpn.filter", "net.harborline.vpn.filter"])
            compare(details, ["Version 3.8.2 (382)  •  Team HB9C4R7T1M  •  activated enabled",
                              "Version 3.7.0 (370)  •  Team HB9C4R7T1M  •  terminated waiting to uninstall on reboot"])
            const advisory = find("advisory")
            advisory.expanded = true
            waitForRendering(content)
            verify(findAll(advisory, "registration").length >= 2)
        }

        function test_confirmationCountsAndSizes() {
            load("plan")
            const screen = find("planState")
            const before = grabImage(root).pixel(140, 600)  // in the sidebar, behind the dialog's dim
            screen.showConfirmTrash = true
            const dialog = find("confirmTrash")
            tryVerify(() => dialog.opened)
            waitForRendering(root)
            const dimmed = grabImage(root).pixel(140, 600)
            verify(dimmed.hslLightness < before.hslLightness * 0.8,
                   "the window behind the question dims: " + before + " → " + dimmed)
            const vm = driver.viewModel
            compare(dialog.title, "Move " + vm.selectedUninstallCount + " item(s) to Trash?")
            // The privileged helper's daemon goes with it, under the administrator prompt.
            compare(vm.selectedUninstallAdminCount, 1)
            compare(find("confirmMessage").text,
                    "Unloads approved user LaunchAgents first (verifying exit=3), checks symlink & mount boundaries, trashes local data before removing Harborline VPN.app last. Everything moved to Trash is recoverable. 1 system item(s) will use a single macOS administrator prompt.")
            compare(find("confirmDestructive").text, "Move Selected to Trash (" + vm.selectedUninstallBytesText + ")")
            find("confirmCancel").clicked()
            tryVerify(() => !screen.showConfirmTrash)
            verify(!vm.isRemoving, "Cancel does nothing")
        }

        function test_resetAsksWithItsOwnCountAndSize() {
            load("plan")
            const vm = driver.viewModel
            const button = find("resetButton")
            verify(button.visible)
            verify(vm.resetInfo.count > 0, "the plan has data of its own to reset")
            verify(!button.enabled, "the app runs: a reset waits like an uninstall")
            button.showConfirmReset = true
            const dialog = find("confirmReset")
            tryVerify(() => dialog.opened)
            compare(dialog.title, "Reset " + vm.plan.appName + "?")
            verify(find("confirmMessage").text.startsWith("Moves " + vm.resetInfo.count + " item"))
            compare(find("confirmDestructive").text, "Reset (" + vm.resetInfo.bytesText + ")")
            find("confirmCancel").clicked()
            tryVerify(() => !findChild(content, "confirmReset"))
            verify(!vm.isRemoving, "Cancel does nothing")
        }

        function test_reportComesIntoView() {
            root.height = 560
            load("removing")
            const card = find("removalReportCard")
            const flick = find("planScroll").contentItem
            flick.contentY = flick.contentHeight - flick.height
            driver.releaseHeldWork()
            tryVerify(() => shown("removalReportCard"))
            tryVerify(() => {
                const top = card.mapToItem(content, 0, 0).y
                return top >= 0 && top < content.height - 100
            }, 5000, "the report card is in view")
        }

        function test_removeButtonDisabledWhileRemoving() {
            load("removing")
            verify(driver.viewModel.isRemoving)
            const button = find("moveToTrashButton")
            compare(button.text, "Removing…")
            verify(!button.enabled)
            driver.releaseHeldWork()
            tryVerify(() => !driver.viewModel.isRemoving)
        }

        function test_report() {
            load("report")
            verify(shown("removalReportCard"))
            verify(find("reportTitle").text.startsWith("Completed with Warnings ("))
            verify(shown("permissionButtons"), "an 'Operation not permitted' failure offers the settings panes")
        }

        // Each report line breaks only after a "/" or a space, never inside a word.
        function test_reportLinesBreakBetweenWords() {
            root.width = 820
            load("report")
            const lines = findAll(content, "reportLine")
            verify(lines.length > 0)
            let wrapped = 0
            for (const line of lines) {
                const text = line.text
                for (let n = 1; n < line.lineCount; ++n) {
                    const y = line.topPadding + (n + 0.5) * line.contentHeight / line.lineCount
                    const start = line.positionAt(line.leftPadding, y)
                    verify(start > 0)
                    verify("/ \u200B".includes(text[start - 1]) || text[start] === " ",
                           "line " + n + " of \"" + text + "\" starts at \"" + text.substring(start) + "\"")
                    ++wrapped
                }
            }
            verify(wrapped > 0, "some line is long enough to wrap")
        }

        // After the bundle went to the Trash: no empty box under the emptied group, the
        // header says the bundle is gone and offers nothing to do with it, the report in view.
        function test_removed() {
            root.height = 560
            load("removed")
            tryVerify(() => shown("removalReportCard"))
            verify(find("reportTitle").text.startsWith("Uninstall & Verification Complete"))
            verify(find("localGroup").title.endsWith("(0)"))
            verify(!shown("groupRows"))
            const rows = findChild(find("localGroup"), "groupRows")
            verify(!rows.visible)
            verify(shown("bundleRemovedBadge"))
            verify(!shown("rescanButton") && !shown("revealAppButton"))
            const card = find("removalReportCard")
            tryVerify(() => {
                const top = card.mapToItem(content, 0, 0).y
                return top >= 0 && top < content.height - 100
            }, 5000, "the report card is in view")
        }

        function test_keyboardSelectsAndFilterShortcuts() {
            load("empty")
            const list = find("appList")
            list.forceActiveFocus()
            list.currentIndex = 0
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Space)
            tryVerify(() => driver.viewModel.selectedAppPath.length > 0)
            compare(list.selectedRow, 1)
            keySequence(StandardKey.Find)
            const field = find("appFilterField")
            verify(field.activeFocus)
            keyClick(Qt.Key_L)
            compare(driver.viewModel.searchQuery, "l")
            verify(shown("clearFilterButton"))
            keyClick(Qt.Key_Escape)
            compare(driver.viewModel.searchQuery, "")
            verify(!shown("clearFilterButton"))
            driver.releaseHeldWork()
        }

        function test_filterWithoutMatchesSaysSo() {
            load("empty")
            verify(!shown("noAppMatches"))
            driver.viewModel.searchQuery = "no such application"
            tryVerify(() => shown("noAppMatches"))
            compare(find("appList").count, 0)
            driver.viewModel.searchQuery = ""
            tryVerify(() => !shown("noAppMatches"))
        }

        function test_dropInspectsOnlyAppBundles() {
            load("empty")
            driver.viewModel.selectedTab = 1
            verify(!content.inspectDroppedUrl("file://" + macRoot + "/Applications/Quill.APP"))
            compare(driver.viewModel.selectedTab, 1)
            verify(content.inspectDroppedUrl("file://" + encodeURI(macRoot + "/Applications/Harborline VPN.app")))
            compare(driver.viewModel.selectedTab, 0)
            compare(driver.viewModel.selectedAppPath, macRoot + "/Applications/Harborline VPN.app")
            tryVerify(() => !driver.viewModel.isScanningApp, 20000)
        }
    }
}
