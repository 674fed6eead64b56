import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The window's content: split view, drop target and drop highlight.
Item {
    id: root
    required property var viewModel
    required property var desktop
    property bool isDropTargeted: false

    SplitView {
        id: split
        anchors.fill: parent
        Sidebar {
            id: sidebar
            SplitView.minimumWidth: 250
            SplitView.preferredWidth: 280
            SplitView.maximumWidth: 340
            viewModel: root.viewModel
        }
        Loader {
            id: detail
            objectName: "detail"
            SplitView.fillWidth: true
            // A new screen on every switch, so its presentation flags start afresh.
            sourceComponent: root.viewModel.selectedTab === 1 ? leftoverScreen : uninstallerScreen
        }
    }

    Component {
        id: uninstallerScreen
        UninstallerDetail { viewModel: root.viewModel; desktop: root.desktop }
    }
    Component {
        id: leftoverScreen
        LeftoverScanner { viewModel: root.viewModel; desktop: root.desktop }
    }

    DropArea {
        objectName: "dropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: drag => { root.isDropTargeted = drag.hasUrls }
        onExited: root.isDropTargeted = false
        onDropped: drop => {
            root.isDropTargeted = false
            if (!drop.hasUrls || drop.urls.length === 0) return
            drop.accept(Qt.CopyAction)
            root.inspectDroppedUrl(drop.urls[0])  // only the first item counts
        }
    }

    // Inspects a dropped file URL when it names an .app bundle (case-sensitive).
    function inspectDroppedUrl(url) {
        const text = url.toString()
        if (!text.startsWith("file://")) return false
        let path = decodeURIComponent(text.substring(7))
        if (path.endsWith("/")) path = path.substring(0, path.length - 1)
        if (!path.endsWith(".app")) return false
        root.viewModel.inspectApp(path)
        return true
    }

    Rectangle {
        objectName: "dropHighlight"
        visible: root.isDropTargeted
        anchors.fill: parent
        anchors.margins: 12
        radius: 12
        color: Theme.tint(Theme.accent, 0.08)
        border.color: Theme.accent
        border.width: 3
        Rectangle {
            anchors.centerIn: parent
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.85)
            implicitWidth: dropLabel.implicitWidth + 32
            implicitHeight: dropLabel.implicitHeight + 32
            width: implicitWidth
            height: implicitHeight
            RowLayout {
                id: dropLabel
                anchors.centerIn: parent
                SymbolIcon { name: "app.badge.checkmark"; size: 24 }
                Text {
                    text: "Drop any .app bundle to inspect"
                    font.pixelSize: Theme.title2
                    font.weight: Font.DemiBold
                    color: Theme.text
                }
            }
        }
    }

    // Banners over the detail area, one below the other while both show.
    Column {
        objectName: "banners"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        width: Math.max(320, detail.width - 24)
        spacing: 8
        z: 2
        FullDiskAccessBanner { viewModel: root.viewModel; width: parent.width }
        TrashedAppBanner { viewModel: root.viewModel; width: parent.width }
    }

    // What would open on a Mac, where this system cannot open it.
    Rectangle {
        objectName: "noticeBar"
        visible: root.desktop && root.desktop.notice.length > 0
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 64
        width: Math.min(parent.width - 40, noticeRow.implicitWidth + 24)
        height: noticeRow.implicitHeight + 14
        radius: 8
        color: "#f0303030"
        RowLayout {
            id: noticeRow
            anchors.fill: parent
            anchors.margins: 7
            anchors.leftMargin: 12
            Text {
                objectName: "noticeText"
                text: root.desktop ? root.desktop.notice : ""
                color: "white"
                font.pixelSize: Theme.caption
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
            ToolButton {
                text: "OK"
                Accessible.name: "Dismiss message"
                onClicked: root.desktop.clearNotice()
            }
        }
    }

    Shortcut {
        sequence: StandardKey.Find
        onActivated: sidebar.focusFilter()
    }
}
