import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Icon, name, version, kind and signature badges, identifiers, path, size.
Card {
    id: header
    objectName: "identityHeader"
    required property var plan
    required property var viewModel
    required property var desktop
    padding: 14
    tintAlpha: 0.07
    // The last removal took the bundle itself to the Trash: nothing is left to reveal or rescan.
    readonly property bool bundleRemoved: {
        if (!viewModel.hasRemovalReport) return false
        const actions = viewModel.removalReport.actions || []
        return actions.some(a => a.succeeded && a.path === plan.appPath)
    }
    RowLayout {
        spacing: 12
        Layout.fillWidth: true
        Image {
            source: header.plan.iconSource
            sourceSize.width: 112
            sourceSize.height: 112
            Layout.preferredWidth: 56
            Layout.preferredHeight: 56
            Layout.alignment: Qt.AlignTop
            fillMode: Image.PreserveAspectFit
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4
            RowLayout {
                spacing: 8
                Text { objectName: "appName"; text: header.plan.appName; font.pixelSize: Theme.title2; font.bold: true; color: Theme.text }
                Badge { text: "v" + header.plan.version; fontSize: Theme.caption; semibold: false; hPadding: 6; vPadding: 2 }
                Badge { visible: header.plan.isWrappediOSApp; text: "iPad/iOS App"; fontSize: Theme.caption; semibold: false
                        textColor: Theme.blue; fill: Theme.tint(Theme.blue, 0.14); hPadding: 7; vPadding: 2 }
                Badge { objectName: "inTrashBadge"; visible: header.plan.bundleInTrash === true; text: "In the Trash"; fontSize: Theme.caption
                        textColor: Theme.orange; fill: Theme.tint(Theme.orange, 0.14); hPadding: 7; vPadding: 2 }
                Badge {
                    objectName: "bundleRemovedBadge"
                    visible: header.bundleRemoved
                    text: "Moved to Trash"
                    fontSize: Theme.caption
                    textColor: Theme.red
                    fill: Theme.tint(Theme.red, 0.14)
                    hPadding: 7; vPadding: 2
                }
                Badge {
                    objectName: "signatureBadge"
                    visible: !header.bundleRemoved
                    text: header.plan.signatureValid ? "Signed" : "Unsigned/Modified"
                    fontSize: Theme.caption
                    textColor: header.plan.signatureValid ? Theme.green : Theme.orange
                    fill: Theme.tint(textColor, 0.14)
                    hPadding: 7; vPadding: 2
                }
            }
            Text {
                text: header.plan.bundleID + "  •  Team: " + header.plan.teamText + "  •  " + header.plan.bundleIDCount + " Bundle ID(s)"
                font.pixelSize: Theme.caption; color: Theme.secondary
                elide: Text.ElideRight; Layout.fillWidth: true
            }
            Text {
                text: header.plan.appPathShown
                font.pixelSize: Theme.caption2; font.family: Theme.monospace; color: Theme.secondary
                elide: Text.ElideMiddle; Layout.fillWidth: true
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 6
            // Every item of the plan, selected or not: the app and everything it left.
            Text { objectName: "totalSize"; text: header.plan.totalBytesText; font.pixelSize: Theme.title3; font.weight: Font.DemiBold; color: Theme.text; Layout.alignment: Qt.AlignRight
                   Accessible.name: "In all, with its data: " + text }
            Text { objectName: "sizeBreakdown"; font.pixelSize: Theme.caption2; color: Theme.secondary; Layout.alignment: Qt.AlignRight
                   text: header.plan.bundleInTrash ? "in all, app already in the Trash" : "in all • app alone " + header.plan.appSizeText }
            RowLayout {
                visible: !header.bundleRemoved
                Button { objectName: "revealAppButton"; text: "Reveal App"; Accessible.name: text; font.pixelSize: Theme.caption; onClicked: header.desktop.revealInFileManager(header.plan.appPath) }
                Button { objectName: "rescanButton"; text: "Rescan"; Accessible.name: text; font.pixelSize: Theme.caption; onClicked: header.viewModel.rescanCurrentApp() }
            }
        }
    }
}
