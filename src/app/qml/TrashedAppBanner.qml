import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// An application just dragged to the Trash: offer to review what it left behind.
Rectangle {
    id: banner
    objectName: "trashedAppBanner"
    required property var viewModel
    readonly property var offer: viewModel.trashedAppOffer
    visible: viewModel.hasTrashedAppOffer
    implicitHeight: row.implicitHeight + 20
    radius: 10
    color: "#fff8e6"
    border.color: Theme.tint(Theme.orange, 0.5)
    border.width: 1
    Accessible.role: Accessible.AlertMessage
    Accessible.name: messageText.text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10
        Image {
            source: banner.offer.iconSource || ""
            sourceSize.width: 64
            sourceSize.height: 64
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            fillMode: Image.PreserveAspectFit
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Text {
                id: messageText
                objectName: "trashedAppMessage"
                text: "\u201C" + (banner.offer.name || "") + "\u201D was moved to the Trash"
                font.pixelSize: Theme.callout
                font.weight: Font.DemiBold
                color: Theme.text
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Text {
                text: "Its settings, caches and helpers are still on this Mac. Review them and move them to the Trash too."
                font.pixelSize: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Button {
            objectName: "reviewTrashedApp"
            text: "Review Leftovers"
            highlighted: true
            Accessible.name: text
            onClicked: banner.viewModel.reviewTrashedApp()
        }
        Button {
            objectName: "dismissTrashedApp"
            text: "Not Now"
            flat: true
            Accessible.name: text
            onClicked: banner.viewModel.dismissTrashedAppOffer()
        }
    }
}
