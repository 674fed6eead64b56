import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The sidebar's way to the removal history and the keep list.
RowLayout {
    id: buttons
    required property var viewModel
    spacing: 6
    Button {
        objectName: "historyButton"
        Layout.fillWidth: true
        text: "History"
        icon.source: "image://symbol/clock.arrow.circlepath"; icon.color: "transparent"
        Accessible.name: "Removal History"
        onClicked: historyLoader.active = true
    }
    Button {
        objectName: "keepListButton"
        Layout.fillWidth: true
        text: "Always Keep…"
        icon.source: "image://symbol/lock.shield"; icon.color: "transparent"
        Accessible.name: "Always Keep"
        onClicked: keepLoader.active = true
    }
    // Each sheet exists only while it is shown.
    Loader {
        id: historyLoader
        active: false
        sourceComponent: HistorySheet {
            viewModel: buttons.viewModel
            parent: Overlay.overlay
            Component.onCompleted: open()
            onClosed: historyLoader.active = false
        }
    }
    Loader {
        id: keepLoader
        active: false
        sourceComponent: KeepSettingsSheet {
            viewModel: buttons.viewModel
            parent: Overlay.overlay
            Component.onCompleted: open()
            onClosed: keepLoader.active = false
        }
    }
}
