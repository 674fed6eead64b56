import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One safety tier's artifacts with their check boxes.
ColumnLayout {
    id: group
    required property var model
    required property var viewModel
    required property var desktop
    property string title
    property string subtitle
    property color tint
    Layout.fillWidth: true
    spacing: 4

    Text { text: group.title; font.pixelSize: Theme.headline; font.weight: Font.DemiBold; color: Theme.text }
    Text { text: group.subtitle; font.pixelSize: Theme.caption2; color: Theme.secondary; wrapMode: Text.Wrap; Layout.fillWidth: true }
    Rectangle {
        objectName: "groupRows"
        // An emptied group keeps its title and count, without an empty box: a layout
        // does not always shrink when the last of its rows goes.
        visible: group.model.count > 0
        Layout.fillWidth: true
        implicitHeight: visible ? rows.implicitHeight : 0
        radius: 8
        color: Theme.tint(Theme.secondary, 0.06)
        ColumnLayout {
            id: rows
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
            Repeater {
                model: group.model
                ColumnLayout {
                    id: row
                    required property int index
                    required property string path
                    required property string displayPath
                    required property string category
                    required property string matchedBy
                    required property string sizeText
                    required property bool selected
                    required property bool locked
                    Layout.fillWidth: true
                    spacing: 0
                    TapHandler { acceptedButtons: Qt.RightButton; onTapped: keepMenu.popup() }
                    Menu {
                        id: keepMenu
                        MenuItem { text: "Always Keep"; objectName: "alwaysKeep"; onTriggered: group.viewModel.alwaysKeep(row.path) }
                    }
                    Rectangle { visible: row.index > 0; Layout.fillWidth: true; height: 1; color: "#e2e2e6" }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 10
                        Layout.rightMargin: 10
                        Layout.topMargin: 6
                        Layout.bottomMargin: 6
                        spacing: 10
                        Item {
                            visible: row.locked
                            implicitWidth: 16; implicitHeight: 16
                            SymbolIcon { anchors.centerIn: parent; name: "lock.fill"; size: 12 }
                        }
                        CheckBox {
                            objectName: "artifactCheck"
                            visible: !row.locked
                            padding: 0
                            checked: row.selected
                            Accessible.name: "Select " + row.displayPath
                            onClicked: {
                                group.viewModel.toggleArtifact(row.path)
                                checked = Qt.binding(() => row.selected)
                            }
                        }
                        ColumnLayout {
                            spacing: 1
                            Layout.fillWidth: true
                            Layout.preferredWidth: 100
                            LabelWithBadges {
                                Layout.fillWidth: true
                                text: row.displayPath
                                Badge { text: row.category; textColor: group.tint; fill: Theme.tint(group.tint, 0.14); hPadding: 5 }
                            }
                            Text { text: row.matchedBy; font.pixelSize: Theme.caption2; color: Theme.secondary; elide: Text.ElideRight; Layout.fillWidth: true }
                        }
                        Text { text: row.sizeText; font.pixelSize: Theme.caption; color: Theme.secondary }
                        ToolButton {
                            implicitWidth: 22; implicitHeight: 22; padding: 2
                            icon.source: "image://symbol/magnifyingglass"; icon.color: "transparent"
                            icon.width: 12; icon.height: 12
                            ToolTip.text: "Reveal in Finder"
                            ToolTip.visible: hovered
                            Accessible.name: "Reveal " + row.displayPath + " in Finder"
                            onClicked: group.desktop.revealInFileManager(row.path)
                        }
                    }
                }
            }
        }
    }
}
