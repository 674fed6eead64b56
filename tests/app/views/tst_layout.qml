import QtQuick
import QtTest
import Tarnwick

// Every state of both screens, drawn: no check box over its label, no "&" taken
// for a keyboard mnemonic.
Item {
    id: root
    width: 1080
    height: 720

    Component {
        id: contentComponent
        MainContent { anchors.fill: parent }
    }

    TestCase {
        name: "Layout"
        when: windowShown

        function load(screen, state) {
            verify(driver.enter(screen, state), "entering " + screen + " " + state)
            const content = createTemporaryObject(contentComponent, root,
                                                  { viewModel: driver.viewModel, desktop: driver.desktop })
            verify(content)
            waitForRendering(content)
            return content
        }
        function expandAll(content, names) {
            for (const name of names) {
                const disclosure = findChild(content, name)
                if (disclosure) disclosure.expanded = true
            }
        }
        function problems() { return driver.layoutProblems(root.Window.contentItem) }

        function test_uninstaller_data() {
            return ["empty", "inspecting", "failed", "plan", "report", "removed", "noFullDiskAccess"].map(s => ({ tag: s, state: s }))
        }
        function test_uninstaller(data) {
            const content = load("uninstaller", data.state)
            expandAll(content, ["components", "advisory"])
            waitForRendering(content)
            compare(problems(), [])
            // With access, no banner: only the start-up check's warning shows one.
            if (data.state !== "noFullDiskAccess")
                verify(!findChild(content, "fullDiskAccessBanner").visible)
            const screen = findChild(content, "planState")
            if (screen && data.state === "plan") {
                screen.showConfirmTrash = true
                tryVerify(() => findChild(content, "confirmTrash").opened)
                compare(problems(), [])
                screen.showConfirmTrash = false
            }
            driver.releaseHeldWork()
        }

        // The start-up warning: one banner saying what is missing and where to grant it, drawn
        // whole on either screen, and gone for good once dismissed; none when access is fine.
        function test_fullDiskAccessBanner_data() {
            return ["uninstaller", "leftovers"].map(s => ({ tag: s, screen: s }))
        }
        function test_fullDiskAccessBanner(data) {
            const content = load(data.screen, "noFullDiskAccess")
            const banner = findChild(content, "fullDiskAccessBanner")
            verify(banner && banner.visible)
            verify(findChild(content, "fullDiskAccessMessage").text.startsWith("macOS refused reading ~/Library/Mail: "))
            compare(findChild(content, "fullDiskAccessWhere").text,
                    "Allow Tarnwick in System Settings \u203A Privacy & Security \u203A Full Disk Access, then look again.")
            compare(problems(), [])
            // Narrow, the banner still holds its buttons.
            root.width = 760
            waitForRendering(content)
            compare(problems(), [])
            root.width = 1080
            mouseClick(findChild(content, "dismissFullDiskAccess"))
            tryVerify(() => !banner.visible)
            verify(!driver.viewModel.hasFullDiskAccessWarning)
            driver.releaseHeldWork()
        }

        function test_leftovers_data() {
            return ["neverScanned", "scanning", "results", "nothingFound", "report"].map(s => ({ tag: s, state: s }))
        }
        function test_leftovers(data) {
            const content = load("leftovers", data.state)
            compare(problems(), [])
            verify(!findChild(content, "fullDiskAccessBanner").visible)
            const screen = findChild(content, "leftoverScanner")
            if (data.state === "results") {
                screen.showConfirmOrphans = true
                tryVerify(() => findChild(content, "confirmOrphans").opened)
                compare(problems(), [])
                screen.showConfirmOrphans = false
            }
            driver.releaseHeldWork()
        }
    }
}
