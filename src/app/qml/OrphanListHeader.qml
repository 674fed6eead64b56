import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Above the groups: the coverage banner and the last removal's summary.
ColumnLayout {
    id: header
    required property var viewModel
    readonly property var report: viewModel.orphanRemovalReport
    spacing: 12
    Item { implicitHeight: 4 }
    Rectangle {
        objectName: "coverageBanner"
        visible: (header.viewModel.orphanResultInfo.coverageWarningCount || 0) > 0
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        implicitHeight: bannerRow.implicitHeight + 20
        radius: 8
        color: Theme.tint(Theme.orange, 0.10)
        RowLayout {
            id: bannerRow
            anchors.fill: parent
            anchors.margins: 10
            SymbolIcon { name: "lock.shield" }
            Text { text: (header.viewModel.orphanResultInfo.coverageWarningCount || 0) + " folder(s) unreadable without Full Disk Access."; font.pixelSize: Theme.caption; color: Theme.text }
            Item { Layout.fillWidth: true }
            Button { text: "Open Full Disk Access"; font.pixelSize: Theme.caption; Accessible.name: text; onClicked: header.viewModel.openFullDiskAccessSettings() }
        }
    }
    Rectangle {
        objectName: "orphanRemovalSummary"
        visible: header.viewModel.hasOrphanRemovalReport
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        implicitHeight: summary.implicitHeight + 20
        radius: 8
        color: Theme.tint(header.report.allSucceeded ? Theme.green : Theme.orange, 0.12)
        ColumnLayout {
            id: summary
            anchors.fill: parent
            anchors.margins: 10
            spacing: 4
            RowLayout {
                SymbolIcon { name: header.report.allSucceeded ? "checkmark.circle.fill" : "exclamationmark.triangle.fill" }
                Text {
                    objectName: "orphanRemovalSummaryText"
                    text: header.report.allSucceeded
                          ? "Cleaned " + header.report.verifiedAbsentCount + " leftover trace(s) (" + header.report.bytesReclaimedText + " reclaimed)."
                          : "Cleaned " + header.report.verifiedAbsentCount + " trace(s) (" + header.report.bytesReclaimedText + " reclaimed) — "
                            + (header.report.failures ? header.report.failures.length : 0) + " item(s) could not be removed."
                    font.pixelSize: Theme.callout; font.weight: Font.Medium; color: Theme.text
                }
            }
            Repeater {
                model: header.report.failures ? header.report.failures.slice(0, 6) : []
                Text {
                    required property string modelData
                    text: modelData
                    font.pixelSize: Theme.caption2; font.family: Theme.monospace; color: Theme.secondary
                    elide: Text.ElideMiddle; Layout.fillWidth: true
                }
            }
        }
    }
}
