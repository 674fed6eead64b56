import QtQuick
import QtQuick.Controls

// "Reset": the shown application's own data goes to the Trash, the application stays.
Button {
    id: action
    objectName: "resetButton"
    required property var viewModel
    readonly property var info: viewModel.resetInfo
    property bool showConfirmReset: false
    visible: viewModel.canReset
    text: "Reset…"
    enabled: !viewModel.isRemoving && !info.blocked && info.count > 0
    Accessible.name: "Reset app data"
    ToolTip.visible: hovered
    ToolTip.text: "Move this app's preferences, caches and data to the Trash and keep the app"
    onClicked: showConfirmReset = true

    // Made only while asked, so its texts never stand beside the uninstall's confirmation.
    Loader {
        active: action.showConfirmReset
        sourceComponent: ConfirmationDialog {
            objectName: "confirmReset"
            open_: true
            Component.onCompleted: open()
            title: "Reset " + (action.viewModel.plan.appName || "") + "?"
            message: "Moves " + action.info.count + (action.info.count === 1 ? " item" : " items")
                     + " of its data (preferences, caches, application support, containers, saved state, logs) to the Trash. "
                     + "The app, its launch agents and anything shared or system-wide stay. "
                     + "It starts as on first use; everything can be put back from the Trash."
            confirmText: "Reset (" + action.info.bytesText + ")"
            onConfirmed: action.viewModel.resetApp()
            onDismissed: action.showConfirmReset = false
        }
    }
}
