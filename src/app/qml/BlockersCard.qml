import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// What forbids removal, with the override for leftovers.
Card {
    id: card
    objectName: "blockersCard"
    required property var plan
    required property var viewModel
    required property var desktop
    tintColor: Theme.red
    tintAlpha: 0.10
    outline: Theme.tint(Theme.red, 0.35)
    RowLayout {
        SymbolIcon { name: "hand.raised.fill" }
        Text {
            text: "Blockers Detected (" + card.plan.blockers.length + ") — Use Vendor/OS Removal First"
            font.pixelSize: Theme.callout; font.weight: Font.DemiBold; color: Theme.red
        }
    }
    Repeater {
        model: card.plan.blockers
        ColumnLayout {
            required property var modelData
            spacing: 1
            Layout.fillWidth: true
            RowLayout {
                Layout.fillWidth: true
                Text { text: "• " + modelData.title; font.pixelSize: Theme.caption; font.weight: Font.DemiBold; color: Theme.text }
                Item { Layout.fillWidth: true }
                Button {
                    visible: modelData.path.length > 0
                    text: "Reveal"; flat: true; font.pixelSize: Theme.caption2; palette.buttonText: Theme.accent
                    Accessible.name: "Reveal " + modelData.title
                    onClicked: card.desktop.revealInFileManager(modelData.path)
                }
            }
            Text {
                visible: modelData.registration.identifier === undefined
                text: modelData.detail; font.pixelSize: Theme.caption2; color: Theme.secondary; wrapMode: Text.Wrap; Layout.fillWidth: true
            }
            RegistrationFields {
                visible: modelData.registration.identifier !== undefined
                fields: modelData.registration
            }
        }
    }
    CheckBox {
        objectName: "overrideBlockers"
        Layout.topMargin: 4
        text: "I already ran the vendor/OS uninstaller — allow leftover cleanup anyway"
        font.pixelSize: Theme.caption
        checked: card.viewModel.allowOverrideBlockers
        Accessible.name: text
        onToggled: card.viewModel.allowOverrideBlockers = checked
    }
}
