import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The places and identifiers Tarnwick never touches: listed, added, removed.
Dialog {
    id: sheet
    objectName: "keepSettingsSheet"
    required property var viewModel
    readonly property var userData: viewModel.userData
    title: "Always Keep"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(600, (parent ? parent.width : 600) - 40)
    standardButtons: Dialog.Close
    onOpened: userData.refreshKeepList()
    contentItem: ColumnLayout {
        spacing: 8
        Text {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Kept items never appear in plans or leftover scans and are never removed. A kept folder keeps everything in it; an identifier such as com.example.app keeps every item named by it."
            font.pixelSize: Theme.caption; color: Theme.secondary
        }
        Text {
            visible: sheet.userData.keepListProblem !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: sheet.userData.keepListProblem + " Nothing is removed until it is fixed or moved aside."
            font.pixelSize: Theme.caption; color: Theme.orange
        }
        Repeater {
            model: sheet.userData.keptEntries
            RowLayout {
                required property string modelData
                Layout.fillWidth: true
                Text { text: modelData; font.family: Theme.monospace; font.pixelSize: Theme.caption; color: Theme.text; elide: Text.ElideMiddle; Layout.fillWidth: true }
                Button { text: "Remove"; Accessible.name: "Stop keeping " + modelData; onClicked: sheet.userData.removeKeptEntry(modelData) }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: entryField
                objectName: "keepEntryField"
                Layout.fillWidth: true
                placeholderText: "~/Library/Application Support/Folder or com.example.app"
            }
            Button {
                objectName: "keepAddButton"
                text: "Keep"
                enabled: entryField.text.trim() !== ""
                onClicked: if (sheet.userData.addKeptEntry(entryField.text)) entryField.text = ""
            }
        }
        Text {
            visible: sheet.userData.keepNotice !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: sheet.userData.keepNotice
            font.pixelSize: Theme.caption; color: Theme.red
        }
    }
}
