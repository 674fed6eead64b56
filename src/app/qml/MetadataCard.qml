import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "Html.js" as Html

// The optional clean-up after the bundle is gone, and where to look by hand.
Card {
    id: card
    objectName: "metadataCard"
    required property var plan
    required property var viewModel
    required property var desktop
    radius: 8
    Text { text: "Step 14: Optional Post-Trash Metadata Cleanup"; font.pixelSize: Theme.callout; font.weight: Font.DemiBold; color: Theme.text }
    CheckBox {
        id: deleteDefaultsDomainCheck
        objectName: "deleteDefaultsDomain"
        // The text places the box beside the label (without one it is centred) and
        // is what assistive technology reads; the label shows the command in code type.
        text: Html.literal("Flush cached preferences domain (defaults delete " + card.plan.bundleID + " — never kills cfprefsd globally)")
        checked: card.viewModel.deleteDefaultsDomain
        onToggled: card.viewModel.deleteDefaultsDomain = checked
        Accessible.name: "Flush cached preferences domain (defaults delete " + card.plan.bundleID + " — never kills cfprefsd globally)"
        contentItem: Text {
            leftPadding: deleteDefaultsDomainCheck.indicator.width + deleteDefaultsDomainCheck.spacing
            textFormat: Text.StyledText
            text: Html.code("Flush cached preferences domain (`defaults delete " + card.plan.bundleID + "` — never kills cfprefsd globally)")
            font.pixelSize: Theme.caption; color: Theme.text; verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
        }
    }
    CheckBox {
        id: resetTCCPermissionsCheck
        objectName: "resetTCCPermissions"
        // The text places the box beside the label (without one it is centred) and
        // is what assistive technology reads; the label shows the command in code type.
        text: Html.literal("Reset TCC privacy grants (tccutil reset All " + card.plan.bundleID + ")")
        checked: card.viewModel.resetTCCPermissions
        onToggled: card.viewModel.resetTCCPermissions = checked
        Accessible.name: "Reset TCC privacy grants (tccutil reset All " + card.plan.bundleID + ")"
        contentItem: Text {
            leftPadding: resetTCCPermissionsCheck.indicator.width + resetTCCPermissionsCheck.spacing
            textFormat: Text.StyledText
            text: Html.code("Reset TCC privacy grants (`tccutil reset All " + card.plan.bundleID + "`)")
            font.pixelSize: Theme.caption; color: Theme.text; verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
        }
    }
    RowLayout {
        spacing: 10
        Button { text: "Open Keychain Access"; font.pixelSize: Theme.caption; Accessible.name: text
                 onClicked: card.desktop.openMacApplication("/System/Applications/Utilities/Keychain Access.app") }
        Button { text: Html.literal("Open Login Items & Extensions"); font.pixelSize: Theme.caption; Accessible.name: "Open Login Items & Extensions"
                 onClicked: card.viewModel.openLoginItemsSettings() }
        Button {
            id: copyReceipt
            objectName: "copyReceiptCommand"
            visible: card.plan.firstReceipt.length > 0
            font.pixelSize: Theme.caption
            // A receipt of the home is the user's: pkgutil finds it only on the volume "~".
            readonly property string command: card.plan.firstReceiptInHome ? "pkgutil --volume ~ --forget " : "sudo pkgutil --forget "
            Accessible.name: "Copy " + command + card.plan.firstReceipt
            contentItem: Text {
                textFormat: Text.StyledText
                text: Html.code("Copy `" + copyReceipt.command + card.plan.firstReceipt + "`")
                font.pixelSize: Theme.caption; color: Theme.text
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            }
            onClicked: card.desktop.copyText((card.plan.firstReceiptInHome ? "/usr/sbin/pkgutil --volume ~ --forget \""
                                                                             : "sudo /usr/sbin/pkgutil --forget \"")
                                             + card.plan.firstReceipt + "\"")
        }
    }
}
