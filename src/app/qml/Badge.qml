import QtQuick

// A capsule with a short text.
Rectangle {
    property alias text: label.text
    property color textColor: Theme.secondary
    property color fill: Theme.tint(Theme.secondary, 0.15)
    property int fontSize: 9
    property bool semibold: true
    property int hPadding: 6
    property int vPadding: 1
    implicitWidth: label.implicitWidth + 2 * hPadding
    implicitHeight: label.implicitHeight + 2 * vPadding
    radius: height / 2
    color: fill
    Text {
        id: label
        anchors.centerIn: parent
        color: parent.textColor
        font.pixelSize: parent.fontSize
        font.weight: parent.semibold ? Font.DemiBold : Font.Medium
    }
}
