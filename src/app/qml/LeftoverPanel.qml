import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The sidebar in leftover mode: what the scan covers, the scan button, the last scan.
ColumnLayout {
    id: panel
    required property var viewModel
    spacing: 12
    function focusFilter() {}

    ColumnLayout {
        Layout.margins: 14
        Layout.fillWidth: true
        spacing: 12
        Text { text: "Orphaned Leftover Scanner"; font.pixelSize: Theme.headline; font.weight: Font.DemiBold; color: Theme.text }
        Text {
            text: "Deep forensic scan across ~/Library, /Library, /Users/Shared, Darwin temp/cache, Office & browser plugins, .pkg receipts, LaunchServices cache/handlers, and Login Keychain items & certificates."
            font.pixelSize: Theme.caption; color: Theme.secondary; wrapMode: Text.Wrap; Layout.fillWidth: true
        }
        Text {
            text: "Strictly whitelists Apple system domains (com.apple.*) and every currently installed app & vendor."
            font.pixelSize: Theme.caption; color: Theme.secondary; wrapMode: Text.Wrap; Layout.fillWidth: true
        }
        Button {
            objectName: "sidebarScanButton"
            Layout.fillWidth: true
            highlighted: true
            icon.source: "image://symbol/sparkle.magnifyingglass"
            icon.color: "transparent"
            text: panel.viewModel.isScanningOrphans ? "Scanning…" : "Scan for Leftovers"
            enabled: !panel.viewModel.isScanningOrphans && panel.viewModel.canScanOrphans
            Accessible.name: text
            onClicked: panel.viewModel.scanForOrphans()
        }
        Rectangle {
            objectName: "lastScanBox"
            visible: panel.viewModel.hasOrphanResult
            Layout.fillWidth: true
            implicitHeight: lastScan.implicitHeight + 20
            radius: 8
            color: Theme.tint(Theme.secondary, 0.08)
            ColumnLayout {
                id: lastScan
                anchors.fill: parent
                anchors.margins: 10
                spacing: 4
                Text { text: "Last Scan"; font.pixelSize: Theme.caption; font.weight: Font.DemiBold; color: Theme.text }
                Text {
                    text: "Indexed " + (panel.viewModel.orphanResultInfo.installedAppCount || 0) + " installed bundles"
                    font.pixelSize: Theme.caption2; color: Theme.secondary
                }
                Text {
                    objectName: "foundLine"
                    text: "Found " + panel.viewModel.orphanGroupCount + " candidate group(s) (" + panel.viewModel.orphanGroupsBytesText + ")"
                    font.pixelSize: Theme.caption2; color: Theme.secondary
                }
            }
        }
        Text {
            visible: !panel.viewModel.canScanOrphans
            text: "The leftover scan is not part of this build yet."
            font.pixelSize: Theme.caption2; color: Theme.secondary; wrapMode: Text.Wrap; Layout.fillWidth: true
        }
    }
    Item { Layout.fillHeight: true }
}
