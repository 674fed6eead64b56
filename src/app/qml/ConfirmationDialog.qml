import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "Html.js" as Html

// A confirmation with its title, a message, a destructive button and Cancel.
// Either button dismisses it.
Dialog {
    id: dialog
    property bool open_: false
    property string message
    property string confirmText
    signal confirmed()
    signal dismissed()
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(460, (parent ? parent.width : 460) - 40)
    closePolicy: Popup.CloseOnEscape
    onOpen_Changed: open_ ? open() : close()
    onClosed: if (open_) dismissed()
    contentItem: Text {
        objectName: "confirmMessage"
        width: dialog.availableWidth
        text: dialog.message
        wrapMode: Text.Wrap
        font.pixelSize: Theme.callout
        color: Theme.text
    }
    footer: DialogButtonBox {
        Button {
            objectName: "confirmCancel"
            text: "Cancel"
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            Accessible.name: "Cancel"
        }
        Button {
            objectName: "confirmDestructive"
            text: Html.literal(dialog.confirmText)
            palette.buttonText: Theme.red
            DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
            Accessible.name: dialog.confirmText
            onClicked: { dialog.dismissed(); dialog.confirmed() }
        }
    }
}
