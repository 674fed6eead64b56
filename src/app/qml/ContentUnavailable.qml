import QtQuick
import QtQuick.Layouts

// The standard presentation for content that is not there: icon, title, description.
ColumnLayout {
    property string iconName
    property alias title: titleText.text
    property alias description: descriptionText.text
    spacing: 8
    SymbolIcon { name: parent.iconName; size: 44; Layout.alignment: Qt.AlignHCenter }
    Text {
        id: titleText
        font.pixelSize: Theme.title2
        font.bold: true
        color: Theme.text
        Layout.alignment: Qt.AlignHCenter
    }
    Text {
        id: descriptionText
        objectName: "unavailableDescription"
        font.pixelSize: Theme.callout
        color: Theme.secondary
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.maximumWidth: 480
        Layout.alignment: Qt.AlignHCenter
    }
}
