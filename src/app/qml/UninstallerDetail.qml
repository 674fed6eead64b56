import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The uninstaller screen: inspecting, failed, nothing selected, or the plan.
Item {
    id: screen
    required property var viewModel
    required property var desktop
    readonly property string state_: viewModel.isScanningApp ? "inspecting"
                                   : viewModel.hasScanError ? "failed"
                                   : !viewModel.hasPlan ? "empty" : "plan"
    objectName: "uninstallerDetail"

    ColumnLayout {
        objectName: "inspectingState"
        visible: screen.state_ === "inspecting"
        anchors.centerIn: parent
        spacing: 12
        BusyIndicator { running: parent.visible; Layout.alignment: Qt.AlignHCenter }
        Text {
            text: "Inspecting bundle, codesign entitlements, 21 ~/Library locations & OS registrations…"
            font.pixelSize: Theme.callout
            color: Theme.secondary
        }
    }

    ContentUnavailable {
        objectName: "failedState"
        visible: screen.state_ === "failed"
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 520)
        iconName: "exclamationmark.triangle"
        title: "Inspection Failed"
        description: screen.viewModel.scanError
    }

    ColumnLayout {
        objectName: "emptyState"
        visible: screen.state_ === "empty"
        anchors.centerIn: parent
        spacing: 14
        SymbolIcon { name: "trash.square"; size: 52; Layout.alignment: Qt.AlignHCenter }
        Text {
            text: "Select an app from the sidebar or drop a .app bundle here"
            font.pixelSize: Theme.title3
            font.weight: Font.Medium
            color: Theme.text
            Layout.alignment: Qt.AlignHCenter
        }
        Text {
            text: "Follows your exact 15-step macOS uninstall safety checklist: embedded component & blocker detection, all 21 ~/Library locations, LaunchAgents, mount/symlink guards, verified bootout, and Move to Trash."
            font.pixelSize: Theme.callout
            color: Theme.secondary
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.maximumWidth: 480
            Layout.preferredWidth: 480
            Layout.alignment: Qt.AlignHCenter
        }
    }

    Loader {
        anchors.fill: parent
        active: screen.state_ === "plan"
        sourceComponent: PlanScreen { viewModel: screen.viewModel; desktop: screen.desktop }
    }
}
