import QtQuick
import QtQuick.Layouts

// What the system tools reported, read-only; system extensions and plug-ins
// one registration a box, with their fields.
Disclosure {
    id: root
    objectName: "advisory"
    required property var plan
    label: "Advisory OS Registrations (pkgutil, systemextensionsctl, pluginkit, btm)"
    Repeater {
        model: root.plan.advisoryLines
        ColumnLayout {
            id: line
            required property string modelData
            required property int index
            readonly property var registrations: index === 1 ? root.plan.systemExtensions
                                               : index === 2 ? root.plan.plugIns : []
            Layout.fillWidth: true
            spacing: 4
            Text {
                text: line.modelData
                font.pixelSize: Theme.caption; font.family: Theme.monospace; color: Theme.text
                wrapMode: Text.Wrap; Layout.fillWidth: true
            }
            Repeater {
                model: line.registrations
                RegistrationFields { required property var modelData; fields: modelData; Layout.leftMargin: 12 }
            }
        }
    }
}
