import QtQuick
import QtQuick.Layouts

// Every embedded bundle with its identifier, extension point and groups.
Disclosure {
    id: root
    objectName: "components"
    required property var plan
    label: "Embedded Bundles & Entitlements (" + plan.components.length + ")"
    Repeater {
        model: root.plan.components
        Rectangle {
            required property var modelData
            Layout.fillWidth: true
            implicitHeight: col.implicitHeight + 12
            radius: 6
            color: Theme.tint(Theme.secondary, 0.05)
            ColumnLayout {
                id: col
                anchors.fill: parent
                anchors.margins: 6
                spacing: 2
                RowLayout {
                    Text { text: modelData.kind; font.pixelSize: Theme.caption2; font.weight: Font.DemiBold; color: Theme.text }
                    Text { text: modelData.bundleID; font.pixelSize: Theme.caption2; font.family: Theme.monospace; color: Theme.text }
                    Text { visible: modelData.extensionPoint.length > 0; text: modelData.extensionPoint; font.pixelSize: Theme.caption2; color: Theme.secondary }
                }
                Text { visible: modelData.appGroups.length > 0; text: "App Groups: " + modelData.appGroups; font.pixelSize: Theme.caption2; color: Theme.secondary }
            }
        }
    }
}
