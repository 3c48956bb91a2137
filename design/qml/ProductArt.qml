import QtQuick
import Quellon.Design

// A product as a picture: its card (or hero) image covering the area, or the
// generated cover with its name and category line; continuous corners.
Item {
    id: root
    property Theme theme: Themes.fallback
    property string name
    property string category
    // The catalogue's art names ("" for none).
    property string cardArt
    property string heroArt
    property bool hero: false
    property real radius: 8
    readonly property bool hasImage: canvas.hasImage

    implicitWidth: 240
    implicitHeight: 150

    ProductArtCanvas {
        id: canvas
        anchors.fill: parent
        image: root.hero ? Art.hero(root.heroArt, root.cardArt) : Art.card(root.cardArt)
        radius: root.radius
        gradientTop: root.theme.glass2
        gradientBottom: root.theme.glass
        border: Qt.rgba(1, 1, 1, Design.coverBorderOpacity(root.theme.dark))
    }
    Column {
        anchors.centerIn: parent
        visible: !canvas.hasImage
        spacing: 4
        Text {
            objectName: "productArt.name"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, root.width)
            text: root.name
            textFormat: Text.PlainText
            font: F.display(Design.coverNameSize(root.width), 500)
            color: root.theme.onGlass
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, root.width)
            text: Design.categoryLine(root.category)
            textFormat: Text.PlainText
            font: F.ui(9.5, 600, 2)
            color: root.theme.onGlass2
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
