import QtQuick
import QtQuick.Controls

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
}
