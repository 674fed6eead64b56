import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "Html.js" as Html

// A labelled disclosure group, collapsed at first.
ColumnLayout {
    id: disclosure
    default property alias content: body.data
    property string label
    property bool expanded: false
    Layout.fillWidth: true
    spacing: 6
    Button {
        objectName: disclosure.objectName + "Toggle"
        flat: true
        leftPadding: 0
        text: (disclosure.expanded ? "▾ " : "▸ ") + Html.literal(disclosure.label)
        font.pixelSize: Theme.callout
        font.weight: Font.Medium
        Accessible.name: disclosure.label
        Accessible.role: Accessible.ButtonDropDown
        onClicked: disclosure.expanded = !disclosure.expanded
    }
    ColumnLayout {
        id: body
        visible: disclosure.expanded
        Layout.fillWidth: true
        spacing: 6
    }
}
