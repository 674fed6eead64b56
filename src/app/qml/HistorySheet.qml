import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Past removals, newest first, each with "Put Back" for what can still go
// back; files in the history folder that cannot be read are named as such.
Dialog {
    id: sheet
    objectName: "historySheet"
    required property var viewModel
    readonly property var userData: viewModel.userData
    property string confirmID: ""
    property int confirmCount: 0
    title: "Removal History"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(720, (parent ? parent.width : 720) - 40)
    height: Math.min(560, (parent ? parent.height : 560) - 40)
    standardButtons: Dialog.Close
    onOpened: userData.refreshHistory()
    contentItem: ScrollView {
        clip: true
        ColumnLayout {
            width: sheet.availableWidth
            spacing: 10
            Text {
                visible: sheet.userData.historyProblem !== ""
                text: sheet.userData.historyProblem
                color: Theme.orange; wrapMode: Text.Wrap; Layout.fillWidth: true
                font.pixelSize: Theme.caption
            }
            Text {
                visible: sheet.userData.historyEntries.length === 0 && !sheet.userData.isLoadingHistory
                text: "No removals yet. Every uninstall and leftover removal is listed here."
                color: Theme.secondary; font.pixelSize: Theme.callout
            }
            PutBackReport {
                visible: sheet.userData.hasPutBackReport
                report: sheet.userData.putBackReport
            }
            Repeater {
                model: sheet.userData.historyEntries
                Card {
                    id: entry
                    required property var modelData
                    objectName: "historyEntry"
                    spacing: 4
                    RowLayout {
                        Layout.fillWidth: true
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                text: entry.modelData.readable ? entry.modelData.kind + ": " + entry.modelData.subject
                                                               : "Unreadable: " + entry.modelData.id
                                font.pixelSize: Theme.callout; font.weight: Font.DemiBold; color: Theme.text
                            }
                            Text {
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                text: entry.modelData.readable
                                      ? entry.modelData.when + " • " + entry.modelData.itemCount + " item(s) • "
                                        + entry.modelData.bytesText + " • " + entry.modelData.puttableBack + " can be put back"
                                      : entry.modelData.problem
                                font.pixelSize: Theme.caption; color: Theme.secondary
                            }
                        }
                        Button {
                            objectName: "historyPutBack"
                            visible: entry.modelData.readable === true
                            enabled: entry.modelData.puttableBack > 0 && !sheet.userData.isPuttingBack
                            text: "Put Back"
                            Accessible.name: "Put Back " + entry.modelData.id
                            onClicked: { sheet.confirmCount = entry.modelData.puttableBack; sheet.confirmID = entry.modelData.id }
                        }
                        Button {
                            text: "Forget"
                            Accessible.name: "Forget " + entry.modelData.id
                            onClicked: sheet.userData.forgetHistoryEntry(entry.modelData.id)
                        }
                    }
                }
            }
        }
    }
    Loader {
        active: sheet.confirmID !== ""
        sourceComponent: ConfirmationDialog {
            objectName: "confirmHistoryPutBack"
            parent: Overlay.overlay
            open_: true
            Component.onCompleted: open()
            title: "Put back " + sheet.confirmCount + " item(s)?"
            message: "Each item still in the Trash and unchanged goes back to where it was. Nothing that is there now is replaced."
            confirmText: "Put Back " + sheet.confirmCount + " Item(s)"
            onConfirmed: sheet.userData.putBackHistoryEntry(sheet.confirmID)
            onDismissed: Qt.callLater(() => sheet.confirmID = "")
        }
    }
}
