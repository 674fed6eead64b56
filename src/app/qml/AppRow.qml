import QtQuick
import QtQuick.Layouts

// One application in the sidebar: its own icon, name, badge and identifier.
Rectangle {
    id: row
    required property int index
    required property string path
    required property string name
    required property string bundleID
    required property bool isWrappediOSApp
    required property string iconSource
    required property string sizeText
    property bool selected: false
    property bool current: false
    signal chosen()

    implicitHeight: layout.implicitHeight + 4 + 8
    color: selected ? Theme.tint(Theme.accent, 0.22) : "transparent"
    radius: 6
    border.color: current ? Theme.accent : "transparent"
    Accessible.role: Accessible.ListItem
    Accessible.name: name
    Accessible.selected: selected

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 9
        Image {
            source: row.iconSource
            sourceSize.width: 56
            sourceSize.height: 56
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            asynchronous: true
            fillMode: Image.PreserveAspectFit
        }
        ColumnLayout {
            spacing: 1
            Layout.fillWidth: true
            RowLayout {
                spacing: 5
                Layout.fillWidth: true
                Text {
                    text: row.name
                    font.pixelSize: Theme.callout
                    font.weight: Font.Medium
                    color: Theme.text
                    elide: Text.ElideRight
                    Layout.fillWidth: !row.isWrappediOSApp
                    Layout.maximumWidth: row.width - 80
                }
                Badge { visible: row.isWrappediOSApp; text: "iPad/iOS"; hPadding: 4 }
                Item { Layout.fillWidth: row.isWrappediOSApp }
            }
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Text {
                    text: row.bundleID
                    font.pixelSize: Theme.caption2
                    color: Theme.secondary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                // The bundle's size, and with its data once planned; nothing until measured.
                Text {
                    objectName: "appSize"
                    visible: row.sizeText.length > 0
                    text: row.sizeText
                    font.pixelSize: Theme.caption2
                    color: Theme.secondary
                }
            }
        }
    }
    MouseArea { anchors.fill: parent; onClicked: row.chosen() }
}
