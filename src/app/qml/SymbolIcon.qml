import QtQuick

// A system symbol, drawn with the icon theme's icon that stands for it.
Image {
    property string name
    property int size: 16
    source: name ? "image://symbol/" + name : ""
    sourceSize.width: size
    sourceSize.height: size
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
    Accessible.ignored: true
}
