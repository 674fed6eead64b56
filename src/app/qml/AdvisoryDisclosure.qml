import QtQuick
import QtQuick.Layouts

// What the system tools reported, read-only.
Disclosure {
    id: root
    objectName: "advisory"
    required property var plan
    label: "Advisory OS Registrations (pkgutil, systemextensionsctl, pluginkit, btm)"
    Repeater {
        model: root.plan.advisoryLines
        Text {
            required property string modelData
            text: modelData
            font.pixelSize: Theme.caption; font.family: Theme.monospace; color: Theme.text
            wrapMode: Text.WrapAnywhere; Layout.fillWidth: true
        }
    }
}
