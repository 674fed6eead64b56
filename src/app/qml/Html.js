.pragma library
// Text from bundles shown in styled text must not be read as markup.
function esc(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
}
// A label whose backquoted parts are shown in a monospaced font.
function code(text) {
    return esc(text).replace(/`([^`]*)`/g, "<tt>$1</tt>")
}
// A control's text as it should read: Qt takes a single "&" in a button's or a
// check box's text for a keyboard mnemonic and does not draw it.
function literal(text) {
    return String(text).replace(/&/g, "&&")
}
// A path in running text: a line may break after each "/" (a zero-width space
// marks the place), so long paths wrap between their parts where they can.
function breakablePaths(text) {
    return String(text).replace(/\//g, "/\u200B")
}
