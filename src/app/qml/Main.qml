import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The one window: sidebar and detail in a split view; an .app bundle dropped
// anywhere on it is inspected.
ApplicationWindow {
    id: window
    required property var viewModel
    required property var desktop
    title: "Tarnwick"
    width: 1080
    height: 720
    minimumWidth: 960
    minimumHeight: 640
    visible: true

    MainContent {
        anchors.fill: parent
        viewModel: window.viewModel
        desktop: window.desktop
    }
}
