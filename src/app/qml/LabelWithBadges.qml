import QtQuick

// A one-line monospaced label, truncated in the middle only when the badges
// after it would not fit otherwise.
Item {
    id: root
    property alias text: label.text
    default property alias badges: badgeRow.data
    implicitHeight: Math.max(label.implicitHeight, badgeRow.implicitHeight)
    implicitWidth: label.implicitWidth + badgeRow.implicitWidth + 6
    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, root.width - badgeRow.width - 6)
        font.pixelSize: Theme.caption
        font.family: Theme.monospace
        color: Theme.text
        elide: Text.ElideMiddle
    }
    Row {
        id: badgeRow
        x: label.width + 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
    }
}
