import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "Put Back" for the last uninstall: everything that can still go back, after
// a confirmation that names the count; then the outcome.
ColumnLayout {
    id: controls
    required property var viewModel
    readonly property var userData: viewModel.userData
    property bool showConfirmPutBack: false
    spacing: 6
    Button {
        objectName: "putBackButton"
        visible: controls.userData.lastRemovalPuttableBack > 0
        enabled: !controls.userData.isPuttingBack
        text: controls.userData.isPuttingBack ? "Putting Back…" : "Put Back"
        icon.source: "image://symbol/arrow.uturn.backward"; icon.color: "transparent"
        Accessible.name: "Put Back"
        onClicked: controls.showConfirmPutBack = true
    }
    PutBackReport {
        visible: controls.userData.hasPutBackReport
        report: controls.userData.putBackReport
    }
    // Made only while asked, so the window holds one confirmation at a time.
    Loader {
        active: controls.showConfirmPutBack
        sourceComponent: ConfirmationDialog {
            objectName: "confirmPutBack"
            parent: Overlay.overlay
            open_: true
            Component.onCompleted: open()
            title: "Put back " + controls.userData.lastRemovalPuttableBack + " item(s)?"
            message: "Each item still in the Trash and unchanged goes back to where it was. Nothing that is there now is replaced."
            confirmText: "Put Back " + controls.userData.lastRemovalPuttableBack + " Item(s)"
            onConfirmed: controls.viewModel.putBackLastRemoval()
            // Later: the dialog reports its dismissal before its confirmation.
            onDismissed: Qt.callLater(() => controls.showConfirmPutBack = false)
        }
    }
}
