import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The plan: scrolling cards, then the action bar and its confirmation.
ColumnLayout {
    id: planScreen
    objectName: "planState"
    required property var viewModel
    required property var desktop
    readonly property var plan: viewModel.plan
    readonly property bool blocked: (plan.blockers.length > 0 && !viewModel.allowOverrideBlockers)
                                    || plan.processCount > 0
    property bool showConfirmTrash: false
    spacing: 0

    ScrollView {
        id: scroll
        objectName: "planScroll"
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth
        ColumnLayout {
            width: scroll.availableWidth - 36
            x: 18
            spacing: 14
            Item { implicitHeight: 4 }
            IdentityHeader { plan: planScreen.plan; viewModel: planScreen.viewModel; desktop: planScreen.desktop }
            BlockersCard { visible: planScreen.plan.blockers.length > 0; plan: planScreen.plan; viewModel: planScreen.viewModel; desktop: planScreen.desktop }
            ProcessesCard { visible: planScreen.plan.processCount > 0; plan: planScreen.plan; viewModel: planScreen.viewModel }
            CoverageCard { visible: planScreen.plan.coverageCount > 0; plan: planScreen.plan; viewModel: planScreen.viewModel }
            RemovalReportCard { id: reportCard; visible: planScreen.viewModel.hasRemovalReport; viewModel: planScreen.viewModel }
            ArtifactGroup {
                objectName: "localGroup"
                model: planScreen.viewModel.localArtifacts
                viewModel: planScreen.viewModel; desktop: planScreen.desktop
                title: "Safe Local Items & App Bundle (" + model.count + ")"
                subtitle: "Moved to Trash in strict order: user LaunchAgents unloaded first, local ~/Library data & symlinks next, .app last."
                tint: Theme.accent
            }
            ArtifactGroup {
                objectName: "sharedGroup"
                visible: model.count > 0
                model: planScreen.viewModel.sharedArtifacts
                viewModel: planScreen.viewModel; desktop: planScreen.desktop
                title: "Shared Group Containers — Inspect Before Selecting (" + model.count + ")"
                subtitle: "Unchecked by default. Keep if another app or extension from the same vendor shares this store."
                tint: Theme.orange
            }
            ArtifactGroup {
                objectName: "systemGroup"
                visible: model.count > 0
                model: planScreen.viewModel.systemArtifacts
                viewModel: planScreen.viewModel; desktop: planScreen.desktop
                title: "System-Wide /Library Items — Manual / Vendor Scope (" + model.count + ")"
                subtitle: "Read-only advisory list (never deleted automatically without sudo/vendor uninstaller)."
                tint: Theme.red
            }
            MetadataCard { plan: planScreen.plan; viewModel: planScreen.viewModel; desktop: planScreen.desktop }
            ComponentsDisclosure { plan: planScreen.plan }
            AdvisoryDisclosure { plan: planScreen.plan }
            Item { implicitHeight: 4 }
        }
    }

    // The report arrives while the cards may be scrolled anywhere: bring it into view
    // once the cards have made room for it.
    property bool revealReport: false
    Connections {
        target: planScreen.viewModel
        function onLastRemovalReportChanged() {
            planScreen.revealReport = planScreen.viewModel.hasRemovalReport
            if (planScreen.revealReport) { Qt.callLater(planScreen.showReport); revealEnd.restart() }
        }
    }
    Connections {
        target: scroll.contentItem
        function onContentHeightChanged() { if (planScreen.revealReport) planScreen.showReport() }
    }
    Component.onCompleted: if (viewModel.hasRemovalReport) { revealReport = true; revealEnd.restart() }
    Timer { id: revealEnd; interval: 500; onTriggered: planScreen.revealReport = false }
    function showReport() {
        const flick = scroll.contentItem
        const top = reportCard.mapToItem(flick.contentItem, 0, 0).y - 14
        flick.contentY = Math.max(0, Math.min(top, flick.contentHeight - flick.height))
    }

    Rectangle { Layout.fillWidth: true; height: 1; color: "#d8d8dc" }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 18
        Layout.rightMargin: 18
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        ColumnLayout {
            spacing: 2
            Text {
                objectName: "selectedSummary"
                text: "Selected: " + planScreen.viewModel.selectedUninstallCount + " item(s) • " + planScreen.viewModel.selectedUninstallBytesText
                font.pixelSize: Theme.callout
                font.weight: Font.DemiBold
                color: Theme.text
            }
            Text { text: "Recoverable Move to Trash • Mount & symlink boundary verified"; font.pixelSize: Theme.caption2; color: Theme.secondary }
        }
        Item { Layout.fillWidth: true }
        ResetAction { viewModel: planScreen.viewModel }
        Button {
            objectName: "moveToTrashButton"
            highlighted: true
            palette.highlight: Theme.red
            icon.source: "image://symbol/trash"
            icon.color: "transparent"
            text: planScreen.viewModel.isRemoving ? "Removing…" : "Move Selected to Trash"
            enabled: !planScreen.blocked && !planScreen.viewModel.isRemoving
                     && planScreen.viewModel.selectedUninstallCount > 0
            Accessible.name: text
            onClicked: planScreen.showConfirmTrash = true
        }
    }

    ConfirmationDialog {
        objectName: "confirmTrash"
        open_: planScreen.showConfirmTrash
        title: "Move " + planScreen.viewModel.selectedUninstallCount + " item(s) to Trash?"
        message: "Unloads approved user LaunchAgents first (verifying exit=3), checks symlink & mount boundaries, trashes local data before removing " + planScreen.plan.bundleFolderName + " last. Everything moved to Trash is recoverable." + (planScreen.viewModel.selectedUninstallAdminCount > 0 ? " " + planScreen.viewModel.selectedUninstallAdminCount + " system item(s) will use a single macOS administrator prompt." : "")
        confirmText: "Move Selected to Trash (" + planScreen.viewModel.selectedUninstallBytesText + ")"
        onConfirmed: planScreen.viewModel.executeUninstall()
        onDismissed: planScreen.showConfirmTrash = false
    }
}
