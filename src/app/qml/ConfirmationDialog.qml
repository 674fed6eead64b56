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
    parent: Overlay.overlay
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.min(460, parent.width - 40)
    closePolicy: Popup.CloseOnEscape
    padding: 18
    // The window behind dims: the question has to be answered first.
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }
    background: Rectangle { radius: 10; color: "#fbfbfd"; border.color: "#c6c6ca" }
    header: Text {
        objectName: "confirmTitle"
        text: dialog.title
        topPadding: 18; leftPadding: 18; rightPadding: 18
        font.pixelSize: Theme.headline; font.weight: Font.DemiBold; color: Theme.text
        wrapMode: Text.Wrap
    }
    onOpen_Changed: open_ ? open() : close()
    onClosed: if (open_) dismissed()
    contentItem: Text {
        objectName: "confirmMessage"
        text: dialog.message
        wrapMode: Text.Wrap
        font.pixelSize: Theme.callout
        color: Theme.text
    }
    footer: DialogButtonBox {
        padding: 12
        background: null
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
