import QtQuick
import Quellon.Design

// A stand-in window for the management pages' drawn tests: the page area,
// or a sheet over the dimmed window on the card surface.
Rectangle {
    id: host
    property Theme theme: Themes.fallback
    property var bridge
    property string page
    property bool sheet: false
    readonly property var shown: sheet ? sheetLoader.item : pageLoader.item

    width: 1440
    height: 900
    color: theme.win

    Loader {
        id: pageLoader
        active: !host.sheet
        x: 40
        y: 32
        width: host.width - 80
        source: "qrc:/qt-project.org/imports/Quellon/Pages/" + host.page + ".qml"
        onLoaded: {
            item.theme = Qt.binding(() => host.theme)
            item.bridge = host.bridge
        }
    }
    Rectangle {
        visible: host.sheet
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.3)
    }
    Card {
        objectName: "host.sheet"
        visible: host.sheet
        theme: host.theme
        anchors.centerIn: parent
        width: sheetLoader.width
        height: sheetLoader.height
        Loader {
            id: sheetLoader
            active: host.sheet
            source: "qrc:/qt-project.org/imports/Quellon/Pages/" + host.page + ".qml"
            onLoaded: {
                item.theme = Qt.binding(() => host.theme)
                item.bridge = host.bridge
            }
        }
    }
}
