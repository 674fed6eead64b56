import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Folders the plan could not read.
Card {
    id: card
    objectName: "coverageCard"
    required property var plan
    required property var viewModel
    padding: 10
    radius: 8
    tintColor: Theme.orange
    tintAlpha: 0.09
    RowLayout {
        Layout.fillWidth: true
        SymbolIcon { name: "lock.shield" }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "coverageTitle"
                text: "Incomplete Scan Coverage (" + card.plan.coverageCount + " protected folder(s))"
                font.pixelSize: Theme.caption; font.weight: Font.DemiBold; color: Theme.text
            }
            Text {
                objectName: "coveragePaths"
                text: "macOS denied read access to: " + card.plan.coveragePaths
                font.pixelSize: Theme.caption2; color: Theme.secondary; wrapMode: Text.Wrap; Layout.fillWidth: true
            }
        }
        Button { text: "Open Full Disk Access"; font.pixelSize: Theme.caption; Accessible.name: text; onClicked: card.viewModel.openFullDiskAccessSettings() }
    }
}
