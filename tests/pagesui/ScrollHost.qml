import QtQuick
import Quellon.Design

// A stand-in for the window's page area: the page in a vertical scroller,
// padded 34 at the sides, 26 at the top and 40 at the bottom, at most 1240
// wide and centred.
Rectangle {
    id: host
    property Theme theme: Themes.fallback
    property var bridge
    property string page
    property string productId
    readonly property alias scroller: scroller
    readonly property var shown: loader.item

    width: 1440
    height: 900
    color: theme.win

    Flickable {
        id: scroller
        objectName: "host.scroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: box.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Item {
            id: box
            readonly property real block: Math.min(scroller.width, 1240)
            width: scroller.width
            height: (loader.item ? loader.item.height : 0) + 26 + 40
            Loader {
                id: loader
                x: (box.width - box.block) / 2 + 34
                y: 26
                width: box.block - 68
                source: "qrc:/qt-project.org/imports/Quellon/Pages/" + host.page + ".qml"
                onLoaded: {
                    item.width = Qt.binding(() => loader.width)
                    item.theme = Qt.binding(() => host.theme)
                    if ("productId" in item) item.productId = host.productId
                    item.bridge = host.bridge
                }
            }
        }
    }
}
