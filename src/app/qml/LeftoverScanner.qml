import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The leftover screen: header, then scanning, never scanned, nothing found, or the groups.
ColumnLayout {
    id: screen
    objectName: "leftoverScanner"
    required property var viewModel
    required property var desktop
    property bool showConfirmOrphans: false
    readonly property string state_: viewModel.isScanningOrphans ? "scanning"
                                   : !viewModel.hasOrphanResult ? "neverScanned"
                                   : viewModel.filteredOrphanGroups.groupCount === 0 ? "nothingFound" : "results"
    spacing: 0
    function focusFilter() { orphanFilter.forceActiveFocus() }

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 16
        Text { text: "Orphaned App Traces & Leftovers"; font.pixelSize: Theme.title2; font.bold: true; color: Theme.text }
        Item { Layout.fillWidth: true }
        TextField {
            id: orphanFilter
            objectName: "orphanFilterField"
            Layout.preferredWidth: 240
            placeholderText: "Filter by bundle ID or name…"
            text: screen.viewModel.orphanSearch
            selectByMouse: true
            Accessible.name: "Filter leftovers"
            onTextEdited: screen.viewModel.orphanSearch = text
            Keys.onEscapePressed: screen.viewModel.orphanSearch = ""
        }
        Button {
            objectName: "scanNowButton"
            highlighted: true
            text: "Scan Now"
            enabled: !screen.viewModel.isScanningOrphans && screen.viewModel.canScanOrphans
            Accessible.name: text
            onClicked: screen.viewModel.scanForOrphans()
        }
    }
    Rectangle { Layout.fillWidth: true; height: 1; color: "#d8d8dc" }

    // Scanning
    Item {
        visible: screen.state_ === "scanning"
        Layout.fillWidth: true
        Layout.fillHeight: true
        ColumnLayout {
            objectName: "scanningState"
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, 680)
            BusyIndicator { running: screen.state_ === "scanning"; Layout.alignment: Qt.AlignHCenter }
            Text {
                text: "Scanning ~/Library, /Library, pkgutil, LaunchServices & Login Keychain…"
                font.pixelSize: Theme.callout; color: Theme.text
                wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter; Layout.fillWidth: true
            }
            Text {
                objectName: "scanProgress"
                readonly property var p: screen.viewModel.orphanProgress
                visible: p.phase !== undefined
                text: p.phase === undefined ? "" : p.phase + (p.total > 0 ? " — " + p.done + " of " + p.total : "")
                      + (p.itemsFound > 0 ? " — " + p.itemsFound + " trace(s) found" : "")
                font.pixelSize: Theme.caption; color: Theme.secondary
                horizontalAlignment: Text.AlignHCenter; Layout.fillWidth: true
            }
            Text {
                readonly property var p: screen.viewModel.orphanProgress
                visible: text.length > 0
                text: p.currentPath || ""
                elide: Text.ElideMiddle
                font.pixelSize: Theme.caption2; font.family: Theme.monospace; color: Theme.secondary
                horizontalAlignment: Text.AlignHCenter; Layout.fillWidth: true
            }
        }
    }

    // Never scanned
    Item {
        visible: screen.state_ === "neverScanned"
        Layout.fillWidth: true
        Layout.fillHeight: true
        ColumnLayout {
            objectName: "neverScannedState"
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, 680)
            spacing: 10
            SymbolIcon { name: "sparkle.magnifyingglass"; size: 46; Layout.alignment: Qt.AlignHCenter }
            Text {
                text: "Click \"Scan Now\" to find leftovers from previously uninstalled apps"
                font.pixelSize: Theme.headline; font.weight: Font.DemiBold; color: Theme.text
                wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter; Layout.fillWidth: true
            }
            Text {
                text: "Every item starts unchecked so you can inspect it in Finder before moving to Trash."
                font.pixelSize: Theme.callout; color: Theme.secondary
                wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter; Layout.fillWidth: true
            }
        }
    }

    // Nothing found
    Item {
        visible: screen.state_ === "nothingFound"
        Layout.fillWidth: true
        Layout.fillHeight: true
        ContentUnavailable {
            objectName: "nothingFoundState"
            anchors.centerIn: parent
            iconName: "checkmark.seal"
            title: "No Matching Leftovers Found"
            description: "Your ~/Library looks clean!"
        }
    }

    // Results
    ListView {
        id: list
        objectName: "orphanList"
        visible: screen.state_ === "results"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: screen.viewModel.filteredOrphanGroups
        activeFocusOnTab: true
        keyNavigationEnabled: true
        highlightMoveDuration: 0
        reuseItems: true
        Accessible.role: Accessible.List
        Accessible.name: "Leftover traces"
        ScrollBar.vertical: ScrollBar {}
        Keys.onSpacePressed: {
            const row = itemAtIndex(currentIndex)
            if (row) row.toggle()
        }
        header: OrphanListHeader { width: ListView.view.width; viewModel: screen.viewModel }
        footer: Item { width: 1; height: 16 }
        delegate: OrphanRow {
            width: ListView.view.width
            viewModel: screen.viewModel
            desktop: screen.desktop
            current: list.activeFocus && index === list.currentIndex
        }
    }

    // The summary heads the list: bring the head into view when a removal ends, also
    // once the head has grown to hold the summary.
    property bool revealHead: false
    Connections {
        target: screen.viewModel
        function onLastOrphanRemovalReportChanged() {
            screen.revealHead = screen.viewModel.hasOrphanRemovalReport
            if (screen.revealHead) { Qt.callLater(list.positionViewAtBeginning); revealEnd.restart() }
        }
    }
    Connections {
        target: list
        function onOriginYChanged() { if (screen.revealHead) list.positionViewAtBeginning() }
        function onContentHeightChanged() { if (screen.revealHead) list.positionViewAtBeginning() }
    }
    Timer { id: revealEnd; interval: 500; onTriggered: screen.revealHead = false }

    Rectangle { visible: list.visible; Layout.fillWidth: true; height: 1; color: "#d8d8dc" }
    RowLayout {
        visible: list.visible
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        Text {
            objectName: "orphanSelectedSummary"
            text: "Selected: " + screen.viewModel.selectedOrphanCount + " item(s) • " + screen.viewModel.selectedOrphanBytesText
            font.pixelSize: Theme.callout; font.weight: Font.DemiBold; color: Theme.text
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "removeLeftoversButton"
            highlighted: true
            palette.highlight: Theme.red
            icon.source: "image://symbol/trash"
            icon.color: "transparent"
            text: "Remove Selected Leftovers"
            enabled: screen.viewModel.selectedOrphanCount > 0 && !screen.viewModel.isRemoving
                     && screen.viewModel.canRemoveOrphans
            Accessible.name: text
            onClicked: screen.showConfirmOrphans = true
        }
    }

    ConfirmationDialog {
        objectName: "confirmOrphans"
        open_: screen.showConfirmOrphans
        title: "Remove " + screen.viewModel.selectedOrphanCount + " selected leftover trace(s)?"
        message: screen.viewModel.orphanRemovalMessage
        confirmText: "Remove Selected (" + screen.viewModel.selectedOrphanBytesText + ")"
        onConfirmed: screen.viewModel.trashSelectedOrphans()
        onDismissed: screen.showConfirmOrphans = false
    }
}
