import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The order of the application list: name, size or last opened.
RowLayout {
    id: picker
    objectName: "appSortPicker"
    required property var viewModel
    spacing: 6
    readonly property var orders: ["name", "size", "used"]
    Text { text: "Sort by"; font.pixelSize: Theme.caption; color: Theme.secondary }
    ComboBox {
        objectName: "appSortOrder"
        Layout.fillWidth: true
        font.pixelSize: Theme.caption
        model: ["Name", "Size", "Last Opened"]
        currentIndex: Math.max(0, picker.orders.indexOf(picker.viewModel.appSortOrder))
        Accessible.name: "Sort applications by"
        onActivated: i => picker.viewModel.appSortOrder = picker.orders[i]
    }
}
