import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One row of the leftover list: a group's header or one of its items.
Item {
    id: row
    required property int index
    required property bool isGroup
    required property string groupID
    required property var displayName
    required property var confidence
    required property var groupSizeText
    required property var fullySelected
    required property var partlySelected
    required property var itemPath
    required property var label
    required property var kindBadge
    required property var requiresAdmin
    required property var matchedBy
    required property var sizeText
    required property var selected
    required property var revealPath
    required property var revealTooltip
    required property var viewModel
    required property var desktop
    property bool current: false
    implicitHeight: (isGroup ? groupRow.implicitHeight + 12 + 12 : itemRow.implicitHeight + 8)
    Accessible.role: Accessible.ListItem
    Accessible.name: isGroup ? displayName : label

    function toggle() {
        if (isGroup) viewModel.toggleOrphanGroup(groupID, !fullySelected)
        else viewModel.toggleOrphanItem(groupID, itemPath)
    }

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: row.isGroup ? 12 : 0
        color: Theme.tint(Theme.secondary, 0.06)
        radius: row.isGroup ? 9 : 0
        border.color: row.current ? Theme.accent : "transparent"
    }

    TapHandler { acceptedButtons: Qt.RightButton; onTapped: keepMenu.popup() }
    Menu {
        id: keepMenu
        MenuItem {
            objectName: "alwaysKeep"
            text: "Always Keep"
            enabled: row.isGroup || String(row.itemPath).startsWith("/")
            onTriggered: row.viewModel.alwaysKeep(row.isGroup ? row.groupID : row.itemPath)
        }
    }

    Item {
        id: groupRow
        visible: row.isGroup
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        anchors.bottomMargin: 6
        implicitHeight: Math.max(groupCheck.implicitHeight, groupTitle.implicitHeight)
        height: implicitHeight
        CheckBox {
            id: groupCheck
            objectName: "groupCheck"
            anchors.verticalCenter: parent.verticalCenter
            padding: 0
            // A dash while only some items are ticked; a click ticks them all, or unticks
            // them all when all are ticked.
            checkState: row.fullySelected === true ? Qt.Checked
                        : row.partlySelected === true ? Qt.PartiallyChecked : Qt.Unchecked
            nextCheckState: function() { return row.fullySelected === true ? Qt.Unchecked : Qt.Checked }
            Accessible.name: "Select all of " + row.displayName
            onClicked: {
                row.viewModel.toggleOrphanGroup(row.groupID, checkState === Qt.Checked)
                checkState = Qt.binding(() => row.fullySelected === true ? Qt.Checked
                                        : row.partlySelected === true ? Qt.PartiallyChecked : Qt.Unchecked)
            }
        }
        Column {
            id: groupTitle
            anchors.left: groupCheck.right
            anchors.leftMargin: 10
            anchors.right: groupSize.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Row {
                spacing: 6
                Text { text: row.displayName || ""; font.pixelSize: Theme.callout; font.weight: Font.DemiBold; color: Theme.text }
                Badge { anchors.verticalCenter: parent.verticalCenter; text: row.confidence || ""; textColor: Theme.accent; fill: Theme.tint(Theme.accent, 0.14) }
            }
            Text { text: row.groupID; font.pixelSize: Theme.caption; font.family: Theme.monospace; color: Theme.secondary }
        }
        Text {
            id: groupSize
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.groupSizeText || ""; font.pixelSize: Theme.callout; font.weight: Font.DemiBold; color: Theme.text
        }
    }

    RowLayout {
        id: itemRow
        visible: !row.isGroup
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 28 + 18
        anchors.rightMargin: 28
        spacing: 8
        CheckBox {
            objectName: "itemCheck"
            padding: 0
            checked: row.selected === true
            Accessible.name: "Select " + row.label
            onClicked: {
                row.viewModel.toggleOrphanItem(row.groupID, row.itemPath)
                checked = Qt.binding(() => row.selected === true)
            }
        }
        ColumnLayout {
            spacing: 1
            Layout.fillWidth: true
            Layout.preferredWidth: 100
            LabelWithBadges {
                Layout.fillWidth: true
                text: row.label || ""
                Badge { visible: !!row.kindBadge; text: row.kindBadge || ""; textColor: Theme.purple; fill: Theme.tint(Theme.purple, 0.14); hPadding: 5 }
                Badge { visible: row.requiresAdmin === true; text: "Admin"; textColor: Theme.orange; fill: Theme.tint(Theme.orange, 0.15); hPadding: 5 }
            }
            Text { text: row.matchedBy || ""; font.pixelSize: Theme.caption2; color: Theme.secondary; elide: Text.ElideRight; Layout.fillWidth: true }
        }
        Text { visible: !!row.sizeText; text: row.sizeText || ""; font.pixelSize: Theme.caption; color: Theme.secondary }
        ToolButton {
            visible: !!row.revealPath
            implicitWidth: 22; implicitHeight: 22; padding: 2
            icon.source: "image://symbol/magnifyingglass"; icon.color: "transparent"
            icon.width: 12; icon.height: 12
            ToolTip.text: row.revealTooltip || ""
            ToolTip.visible: hovered
            Accessible.name: row.revealTooltip || "Reveal"
            onClicked: row.desktop.revealInFileManager(row.revealPath)
        }
    }
}
