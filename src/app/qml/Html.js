.pragma library
// Text from bundles shown in styled text must not be read as markup.
function esc(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
}
// A label whose backquoted parts are shown in a monospaced font.
function code(text) {
    return esc(text).replace(/`([^`]*)`/g, "<tt>$1</tt>")
}
