import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Processes running from the bundle, and the polite way to stop them.
Card {
    id: card
    objectName: "processesCard"
    required property var plan
    required property var viewModel
    tintColor: Theme.orange
    tintAlpha: 0.12
    RowLayout {
        Layout.fillWidth: true
        SymbolIcon { name: "play.circle.fill" }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "processesTitle"
                text: (card.plan.onlyExtensionsRunning ? "Background extension / helper running (" : "App is currently running (")
                      + card.plan.processCount + " process(es))"
                font.pixelSize: Theme.callout; font.weight: Font.DemiBold; color: Theme.text
            }
            Text { text: card.plan.processes; font.pixelSize: Theme.caption2; color: Theme.secondary; wrapMode: Text.Wrap; Layout.fillWidth: true }
        }
        Button {
            objectName: "quitButton"
            highlighted: true
            text: card.plan.onlyExtensionsRunning ? "Stop Helper Process" : "Quit App Normally"
            font.pixelSize: Theme.caption
            Accessible.name: text
            onClicked: card.viewModel.quitRunningAppPolitely()
        }
    }
}
