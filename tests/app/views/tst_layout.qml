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
            return ["empty", "inspecting", "failed", "plan", "report", "removed"].map(s => ({ tag: s, state: s }))
        }
        function test_uninstaller(data) {
            const content = load("uninstaller", data.state)
            expandAll(content, ["components", "advisory"])
            waitForRendering(content)
            compare(problems(), [])
            const screen = findChild(content, "planState")
            if (screen && data.state === "plan") {
                screen.showConfirmTrash = true
                tryVerify(() => findChild(content, "confirmTrash").opened)
                compare(problems(), [])
                screen.showConfirmTrash = false
            }
            driver.releaseHeldWork()
        }

        function test_leftovers_data() {
            return ["neverScanned", "scanning", "results", "nothingFound", "report"].map(s => ({ tag: s, state: s }))
        }
        function test_leftovers(data) {
            const content = load("leftovers", data.state)
            compare(problems(), [])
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
