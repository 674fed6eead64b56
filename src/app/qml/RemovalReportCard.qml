import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "Html.js" as Html

// The last uninstall's report: outcome, every action, permission help.
Card {
    id: card
    objectName: "removalReportCard"
    required property var viewModel
    readonly property var report: viewModel.removalReport
    spacing: 6
    tintColor: report.allSucceeded ? Theme.green : Theme.orange
    tintAlpha: 0.10
    RowLayout {
        SymbolIcon { name: card.report.allSucceeded ? "checkmark.circle.fill" : "exclamationmark.triangle.fill" }
        Text {
            objectName: "reportTitle"
            text: card.report.allSucceeded ? "Uninstall & Verification Complete — Reclaimed " + card.report.bytesReclaimedText
                                           : "Completed with Warnings (" + card.report.lingeringCount + " lingering)"
            font.pixelSize: Theme.callout; font.weight: Font.DemiBold; color: Theme.text
        }
    }
    Repeater {
        model: card.report.actions || []
        RowLayout {
            required property var modelData
            Layout.fillWidth: true
            SymbolIcon { name: modelData.succeeded ? "checkmark" : "xmark"; size: 11; Layout.alignment: Qt.AlignTop; Layout.topMargin: 2 }
            TextEdit {
                objectName: "reportLine"
                // Selectable, so a path can be copied. Words stay whole; a path breaks
                // after a "/" where it must.
                text: Html.breakablePaths(modelData.text)
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                font.pixelSize: Theme.caption2; font.family: Theme.monospace; color: Theme.text
                wrapMode: TextEdit.Wrap; Layout.fillWidth: true
                Accessible.name: modelData.text
            }
        }
    }
    PutBackControls { Layout.fillWidth: true; viewModel: card.viewModel }
    RowLayout {
        objectName: "permissionButtons"
        visible: card.report.permissionProblem === true
        Layout.topMargin: 4
        Button { text: "Open Full Disk Access"; font.pixelSize: Theme.caption; Accessible.name: text; onClicked: card.viewModel.openFullDiskAccessSettings() }
        Button { text: "Open App Management"; font.pixelSize: Theme.caption; Accessible.name: text; onClicked: card.viewModel.openAppManagementSettings() }
    }
}
