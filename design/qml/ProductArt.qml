import QtQuick
import Quellon.Design

// A product as a picture: its card (or hero) image covering the area, or the
// generated cover with its name and category line; continuous corners. The
// optional mask fades the whole picture (see ProductArtCanvas).
ProductArtCanvas {
    id: root
    property Theme theme: Themes.fallback
    // The catalogue's art names ("" for none).
    property string cardArt
    property string heroArt
    property bool hero: false

    implicitWidth: 240
    implicitHeight: 150
    radius: 8
    image: hero ? Art.hero(heroArt, cardArt) : Art.card(cardArt)
    gradientTop: theme.glass2
    gradientBottom: theme.glass
    nameColor: theme.onGlass
    categoryColor: theme.onGlass2
    border: Qt.rgba(1, 1, 1, Design.coverBorderOpacity(theme.dark))
}
