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
        onClicked: historySheet.open()
    }
    Button {
        objectName: "keepListButton"
        Layout.fillWidth: true
        text: "Always Keep…"
        icon.source: "image://symbol/lock.shield"; icon.color: "transparent"
        Accessible.name: "Always Keep"
        onClicked: keepSheet.open()
    }
    HistorySheet { id: historySheet; viewModel: buttons.viewModel; parent: Overlay.overlay }
    KeepSettingsSheet { id: keepSheet; viewModel: buttons.viewModel; parent: Overlay.overlay }
}
