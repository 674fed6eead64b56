import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The outcome of a put-back, shown like a removal report: what went back
// ("Put Back") and what cannot, with the reason ("Cannot Put Back").
Card {
    id: card
    objectName: "putBackReport"
    required property var report
    spacing: 6
    tintColor: report.allSucceeded ? Theme.green : Theme.orange
    tintAlpha: 0.10
    RowLayout {
        SymbolIcon { name: card.report.allSucceeded ? "checkmark.circle.fill" : "exclamationmark.triangle.fill" }
        Text {
            objectName: "putBackTitle"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Put back " + card.report.restoredCount + " item(s) of " + card.report.subject + " (" + card.report.bytesText + ")"
                  + (card.report.refusedCount > 0 ? " — " + card.report.refusedCount + " cannot be put back." : ".")
            font.pixelSize: Theme.callout; font.weight: Font.DemiBold; color: Theme.text
        }
    }
    Repeater {
        model: card.report.rows || []
        RowLayout {
            required property var modelData
            Layout.fillWidth: true
            SymbolIcon {
                name: modelData.succeeded ? "checkmark" : "xmark"; size: 11
                Layout.preferredWidth: 11; Layout.preferredHeight: 11
                Layout.alignment: Qt.AlignTop; Layout.topMargin: 2
            }
            Text {
                text: modelData.title + "  " + modelData.path + (modelData.succeeded ? "" : "\n" + modelData.detail)
                font.pixelSize: Theme.caption2; font.family: Theme.monospace; color: Theme.text
                wrapMode: Text.WrapAnywhere; Layout.fillWidth: true
            }
        }
    }
}
