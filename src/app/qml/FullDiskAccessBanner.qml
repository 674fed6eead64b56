import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Checked once when the window starts: without Full Disk Access macOS hides
// whole folders from plans and scans; say so once, and where to grant it.
Rectangle {
    id: banner
    objectName: "fullDiskAccessBanner"
    required property var viewModel
    readonly property var warning: viewModel.fullDiskAccessWarning
    visible: viewModel.hasFullDiskAccessWarning
    implicitHeight: row.implicitHeight + 20
    radius: 10
    color: "#fff8e6"
    border.color: Theme.tint(Theme.orange, 0.5)
    border.width: 1
    Accessible.role: Accessible.AlertMessage
    Accessible.name: titleText.text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10
        SymbolIcon { name: "lock.shield"; size: 24; Layout.alignment: Qt.AlignTop }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text {
                id: titleText
                objectName: "fullDiskAccessTitle"
                text: "Tarnwick has no Full Disk Access"
                font.pixelSize: Theme.callout
                font.weight: Font.DemiBold
                color: Theme.text
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Text {
                objectName: "fullDiskAccessMessage"
                text: banner.warning.message || ""
                font.pixelSize: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                Layout.fillWidth: true
            }
            Text {
                objectName: "fullDiskAccessWhere"
                text: "Allow Tarnwick in " + (banner.warning.settingsPath || "") + ", then look again."
                font.pixelSize: Theme.caption
                color: Theme.text
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                Layout.fillWidth: true
            }
        }
        Button {
            objectName: "openFullDiskAccess"
            text: "Open Full Disk Access"
            highlighted: true
            Accessible.name: text
            onClicked: banner.viewModel.openFullDiskAccessSettings()
        }
        Button {
            objectName: "dismissFullDiskAccess"
            text: "Dismiss"
            flat: true
            Accessible.name: text
            onClicked: banner.viewModel.dismissFullDiskAccessWarning()
        }
    }
}
