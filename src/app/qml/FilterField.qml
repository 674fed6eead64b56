import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The sidebar's filter row: magnifying glass, borderless field, clear button.
Rectangle {
    id: row
    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias field: field
    signal edited(string text)
    implicitHeight: layout.implicitHeight + 10
    radius: 7
    color: Theme.tint(Theme.secondary, 0.10)
    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 5
        anchors.bottomMargin: 5
        spacing: 6
        SymbolIcon { name: "magnifyingglass"; size: 14 }
        TextField {
            id: field
            objectName: "appFilterField"
            Layout.fillWidth: true
            background: null
            padding: 0
            selectByMouse: true
            Accessible.name: "Filter apps"
            onTextEdited: row.edited(text)
            Keys.onEscapePressed: row.edited("")
        }
        ToolButton {
            objectName: "clearFilterButton"
            visible: field.text.length > 0
            padding: 0
            implicitWidth: 18
            implicitHeight: 18
            icon.source: "image://symbol/xmark.circle.fill"
            icon.width: 14
            icon.height: 14
            icon.color: "transparent"
            Accessible.name: "Clear filter"
            onClicked: row.edited("")
        }
    }
}
