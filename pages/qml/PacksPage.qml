import QtQuick
import Quellon.Design
import Quellon.Pages

// The Sound packs page: the announced packs that do not come with their
// product, each marked as coming; nothing here reacts to a click.
Item {
    id: root
    property var bridge
    property Theme theme: Themes.fallback
    readonly property var v: logic.view

    implicitWidth: 1000
    implicitHeight: page.implicitHeight

    PacksModel {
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
            title: "Sound packs"
            subtitle: "Libraries for QL Player, impulse responses and DI captures, installed into /Users/Shared/Quellon."
        }

        ComingSoon {
            objectName: "packs.comingSoon"
            theme: root.theme
            width: page.width
            icon: "shippingbox"
            title: "Sound packs"
            text: "Packs will list here with their size and the plugin each one needs, and download in the background like plugins do. Needs the server's packs endpoint and the CDN."
        }

        Flow {
            id: grid
            objectName: "packs.grid"
            readonly property int columns: Math.max(1, Math.floor((width + 18) / (288 + 18)))
            readonly property real cell: (width - (columns - 1) * 18) / columns
            width: page.width
            spacing: 18
            Repeater {
                model: logic.cards
                delegate: Card {
                    id: card
                    required property var row
                    objectName: "packs.card"
                    theme: root.theme
                    width: grid.cell
                    height: 120 + texts.implicitHeight + 32
                    ProductArt {
                        id: art
                        width: card.width
                        height: 120
                        // The card's own top corners round the picture.
                        radius: 12
                        opacity: 0.85
                        theme: root.theme
                        name: card.row.name
                        category: card.row.category
                        cardArt: card.row.cardArt
                        heroArt: card.row.heroArt
                    }
                    Rectangle {
                        // Squares the picture's lower corners against the text.
                        y: 120 - 12
                        width: card.width
                        height: 12
                        color: root.theme.surface
                    }
                    Column {
                        id: texts
                        x: 16
                        y: 120 + 16
                        width: card.width - 32
                        spacing: 5
                        Text {
                            width: Math.min(implicitWidth, parent.width)
                            clip: true
                            text: card.row.title
                            textFormat: Text.PlainText
                            font: F.display(22, 500)
                            color: root.theme.ink
                        }
                        Text {
                            width: parent.width
                            text: card.row.detail
                            textFormat: Text.PlainText
                            font: F.ui(13)
                            color: root.theme.ink2
                            wrapMode: Text.Wrap
                        }
                        Item {
                            width: parent.width
                            height: pill.height + 4
                            Text {
                                y: 4
                                anchors.verticalCenter: pill.verticalCenter
                                width: Math.min(implicitWidth, parent.width - pill.width - 8)
                                clip: true
                                text: card.row.forLine
                                textFormat: Text.PlainText
                                font: F.ui(12.5)
                                color: root.theme.ink3
                            }
                            Pill {
                                id: pill
                                y: 4
                                anchors.right: parent.right
                                theme: root.theme
                                text: "Coming soon"
                                tone: "plain"
                            }
                        }
                    }
                }
            }
        }
    }
}
