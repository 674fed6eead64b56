import QtQuick
import QtQuick.Layouts

// One registration a system tool reports, as its fields: identifier and name,
// version, team and state, and the plug-in's path. A line the tool printed in a
// form of its own is shown as it is.
Rectangle {
    id: box
    objectName: "registration"
    required property var fields
    readonly property bool parsed: fields.identifier !== undefined
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 10
    radius: 6
    color: Theme.tint(Theme.secondary, 0.07)
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 5
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 2
        RowLayout {
            visible: box.parsed
            spacing: 8
            Layout.fillWidth: true
            Text {
                objectName: "registrationIdentifier"
                text: box.fields.identifier || ""
                font.pixelSize: Theme.caption; font.family: Theme.monospace; font.weight: Font.DemiBold; color: Theme.text
                elide: Text.ElideMiddle; Layout.maximumWidth: column.width * 0.7
            }
            Text {
                text: box.fields.name && box.fields.name !== box.fields.identifier ? box.fields.name : ""
                font.pixelSize: Theme.caption; color: Theme.secondary; elide: Text.ElideRight; Layout.fillWidth: true
            }
        }
        Text {
            objectName: "registrationDetails"
            visible: box.parsed
            text: [box.fields.version ? "Version " + box.fields.version : "",
                   box.fields.team ? "Team " + box.fields.team : "",
                   box.fields.state || ""].filter(part => part.length > 0).join("  •  ")
            font.pixelSize: Theme.caption2; color: Theme.secondary; wrapMode: Text.Wrap; Layout.fillWidth: true
        }
        Text {
            visible: box.parsed && text.length > 0
            text: box.fields.path || ""
            font.pixelSize: Theme.caption2; font.family: Theme.monospace; color: Theme.secondary
            elide: Text.ElideMiddle; Layout.fillWidth: true
        }
        Text {
            visible: !box.parsed
            text: (box.fields.raw || "").replace(/\t+/g, "  ")
            font.pixelSize: Theme.caption2; font.family: Theme.monospace; color: Theme.secondary
            wrapMode: Text.Wrap; Layout.fillWidth: true
        }
    }
}
