import QtQuick
import QtQuick.Layouts

// A rounded, tinted box holding a column.
Rectangle {
    id: card
    default property alias content: column.data
    property int padding: 12
    property alias spacing: column.spacing
    property color tintColor: Theme.secondary
    property real tintAlpha: 0.06
    property color outline: "transparent"
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 2 * padding
    radius: 10
    color: Theme.tint(tintColor, tintAlpha)
    border.color: outline
    border.width: outline.a > 0 ? 1 : 0
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: card.padding
        spacing: 8
    }
}
