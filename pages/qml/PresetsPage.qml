import QtQuick
import Quellon.Design
import Quellon.Pages

// The Presets page: preset sync still to come, and the installed products
// that ship factory presets; a tile opens its product.
Item {
    id: root
    property var bridge
    property Theme theme: Themes.fallback
    readonly property var v: logic.view

    implicitWidth: 1000
    implicitHeight: page.implicitHeight

    PresetsModel {
        id: logic
        bridge: root.bridge
    }

    Column {
        id: page
        width: root.width
        spacing: 24

        PageHeader {
            theme: root.theme
            width: page.width
            title: "Presets"
            subtitle: "Factory presets come inside each plugin. Preset packs and your own presets, synced between computers, come next."
        }

        ComingSoon {
            objectName: "presets.comingSoon"
            theme: root.theme
            width: page.width
            icon: "arrow.triangle.2.circlepath.circle"
            title: "Preset sync and packs"
            text: "Save a preset in a plugin and it appears on your other computers. New packs (Kompa & Afrobeats chains, and more) download from here. Needs sign-in and the server's presets endpoint."
        }

        Text {
            objectName: "presets.section"
            visible: root.v.empty === false
            text: "Factory presets on this Mac"
            textFormat: Text.PlainText
            font: F.ui(15, 600)
            color: root.theme.ink
        }

        Flow {
            id: grid
            objectName: "presets.grid"
            visible: root.v.empty === false
            // As many columns of at least 260 as fit, sharing the width.
            readonly property int columns: Math.max(1, Math.floor((width + 16) / (260 + 16)))
            readonly property real cell: (width - (columns - 1) * 16) / columns
            width: page.width
            spacing: 16
            Repeater {
                model: logic.products
                delegate: Card {
                    id: tile
                    required property var row
                    objectName: "presets.tile." + row.id
                    theme: root.theme
                    width: grid.cell
                    height: Math.max(41, texts.implicitHeight) + 28
                    ProductArt {
                        id: art
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: 64
                        height: 41
                        radius: 5
                        theme: root.theme
                        name: tile.row.name
                        category: tile.row.category
                        cardArt: tile.row.cardArt
                        heroArt: tile.row.heroArt
                    }
                    Column {
                        id: texts
                        x: art.x + art.width + 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: tile.width - x - 14
                        spacing: 3
                        Text {
                            width: Math.min(implicitWidth, parent.width)
                            clip: true
                            text: tile.row.name
                            textFormat: Text.PlainText
                            font: F.ui(14, 600)
                            color: root.theme.ink
                        }
                        Text {
                            width: parent.width
                            text: tile.row.presets
                            textFormat: Text.PlainText
                            font: F.ui(12.5)
                            color: root.theme.ink2
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                    PlainButton {
                        anchors.fill: parent
                        text: tile.row.name
                        focusRadius: 12
                        onClicked: logic.open(tile.row.id)
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                    }
                }
            }
        }
    }
}
