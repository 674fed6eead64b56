pragma Singleton
import QtQuick

// Colours and text styles standing in for the platform's.
QtObject {
    readonly property color secondary: "#8a8a8e"
    readonly property color accent: "#0a84ff"
    readonly property color red: "#ff3b30"
    readonly property color orange: "#ff9500"
    readonly property color green: "#28a745"
    readonly property color blue: "#007aff"
    readonly property color purple: "#af52de"
    readonly property color text: "#1d1d1f"

    // Text styles in pixels: title 2, title 3, headline, callout, caption, caption 2.
    readonly property int title2: 22
    readonly property int title3: 20
    readonly property int headline: 15
    readonly property int callout: 14
    readonly property int caption: 12
    readonly property int caption2: 11
    readonly property string monospace: "monospace"

    function tint(c, alpha) { return Qt.rgba(c.r, c.g, c.b, alpha) }
}
