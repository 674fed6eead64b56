import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Filter field, the application list and its footer.
ColumnLayout {
    id: pane
    required property var viewModel
    spacing: 0
    function focusFilter() { filter.field.forceActiveFocus() }

    FilterField {
        id: filter
        objectName: "appFilter"
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        Layout.bottomMargin: 8
        placeholderText: "Filter apps…"
        text: pane.viewModel.searchQuery
        onEdited: t => pane.viewModel.searchQuery = t
    }

    AppSortPicker {
        viewModel: pane.viewModel
        Layout.fillWidth: true
        Layout.leftMargin: 10
        Layout.rightMargin: 10
        Layout.bottomMargin: 6
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        ListView {
            id: list
            objectName: "appList"
            anchors.fill: parent
            clip: true
            model: pane.viewModel.filteredApps
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            reuseItems: true
            Accessible.role: Accessible.List
            Accessible.name: "Applications"
            // The selection follows the view model; no row is selected when the
            // selected bundle is not in the list.
            readonly property int selectedRow: {
                pane.viewModel.searchQuery; pane.viewModel.installedAppCount
                return model.rowOfPath(pane.viewModel.selectedAppPath)
            }
            Keys.onSpacePressed: choose(currentIndex)
            Keys.onReturnPressed: choose(currentIndex)
            function choose(row) {
                if (row < 0 || row >= count) return
                const path = itemAtIndex(row) ? itemAtIndex(row).path : ""
                if (path) pane.viewModel.inspectApp(path)
            }
            delegate: AppRow {
                width: ListView.view.width
                selected: index === list.selectedRow
                current: list.activeFocus && index === list.currentIndex
                onChosen: { list.currentIndex = index; pane.viewModel.inspectApp(path) }
            }
        }

        // A filter that hides every application says so instead of leaving the list blank.
        ColumnLayout {
            objectName: "noAppMatches"
            visible: list.count === 0 && pane.viewModel.searchQuery.length > 0
            anchors.left: list.left
            anchors.right: list.right
            anchors.top: list.top
            anchors.margins: 16
            anchors.topMargin: 40
            spacing: 4
            Text {
                text: "No Results for “" + pane.viewModel.searchQuery + "”"
                font.pixelSize: Theme.callout; font.weight: Font.DemiBold; color: Theme.text
                horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; Layout.fillWidth: true
            }
            Text {
                text: "No application's name, bundle identifier or folder name contains this text."
                font.pixelSize: Theme.caption; color: Theme.secondary
                horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; Layout.fillWidth: true
            }
        }
    }

    Rectangle { Layout.fillWidth: true; height: 1; color: "#d8d8dc" }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        Text {
            objectName: "appCount"
            text: pane.viewModel.installedAppCount + " third-party apps"
            font.pixelSize: Theme.caption2
            color: Theme.secondary
        }
        Item { Layout.fillWidth: true }
        BusyIndicator {
            objectName: "refreshIndicator"
            visible: pane.viewModel.isRefreshingApps
            running: visible
            implicitWidth: 16
            implicitHeight: 16
            padding: 0
        }
        Button {
            objectName: "refreshButton"
            text: "Refresh"
            flat: true
            font.pixelSize: Theme.caption
            palette.buttonText: Theme.accent
            enabled: !pane.viewModel.isRefreshingApps
            Accessible.name: "Refresh"
            onClicked: pane.viewModel.refreshInstalledApps(true)
        }
    }
}
