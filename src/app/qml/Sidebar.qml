import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Mode picker, then the application list or the leftover panel.
Rectangle {
    id: sidebar
    required property var viewModel
    color: "#f5f5f7"
    implicitWidth: 280

    function focusFilter() {
        if (viewModel.selectedTab === 0 && body.item) body.item.focusFilter()
        else if (detailFilterFocus) detailFilterFocus()
    }
    property var detailFilterFocus: null

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        TabBar {
            id: modePicker
            objectName: "modePicker"
            Layout.fillWidth: true
            Layout.margins: 10
            Accessible.name: "Mode"
            currentIndex: sidebar.viewModel.selectedTab
            Repeater {
                model: sidebar.viewModel.tabLabels
                TabButton {
                    required property string modelData
                    required property int index
                    objectName: "modeButton" + index
                    text: modelData
                    Accessible.name: modelData
                    onClicked: sidebar.viewModel.selectedTab = index
                }
            }
        }
        Loader {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: sidebar.viewModel.selectedTab === 1 ? leftoverPanel : appList
        }
        UserDataButtons { Layout.fillWidth: true; Layout.margins: 10; viewModel: sidebar.viewModel }
    }
    Component {
        id: appList
        AppListPane { viewModel: sidebar.viewModel }
    }
    Component {
        id: leftoverPanel
        LeftoverPanel { viewModel: sidebar.viewModel }
    }
}
