import QtQuick
import QtQuick.Templates as T
import Quellon.Design
import Quellon.Pages

// The first page: the banner's slides, Featured, On this Mac, Free Minis and the footer.
Item {
    id: root
    property var bridge
    property var theme: Themes.fallback
    implicitHeight: column.height

    HomePageModel { id: page; bridge: root.bridge }
    CatalogueCards { id: helper; bridge: root.bridge }
    readonly property var banner: page.banner

    Column {
        id: column
        width: root.width
        spacing: 44

        // Banner: fixed dark colours in both palettes.
        Item {
            id: bannerBox
            objectName: "home.banner"
            width: parent.width
            height: 430
            SmoothShadow {
                anchors.fill: parent
                anchors.margins: -extent
                radius: 16
                color: Qt.rgba(0, 0, 0, root.theme.dark ? 0.5 : 0.18)
                blur: 22
                offsetY: 10
            }
            SmoothRect {
                anchors.fill: parent
                radius: 16
                fill: Design.hex(0x1E1C19)
                fill2: Design.hex(0x12110F)
                gradientStart: Qt.point(0, 0)
                gradientEnd: Qt.point(1, 1)
            }
            SmoothRect {
                anchors.fill: parent
                radius: 16
                radial: true
                fill: Design.hex(0xC9A35C, 0.2)
                fill2: "transparent"
                gradientStart: Qt.point(0.75, 0.5)
                radialFrom: 10
                radialTo: 560
            }
            TesseraLines {
                anchors.fill: parent
                color: Design.hex(0xD8B878)
                clipRadius: 16
            }
            Item {
                anchors.fill: parent
                visible: !!root.banner.content
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 42
                    width: Math.min(520, parent.width - heroArt.width - 38 - 36 - 42)
                    spacing: 18
                    Eyebrow { theme: root.theme; text: root.banner.eyebrow || ""; color: Design.hex(0xD8B878) }
                    Text {
                        width: parent.width
                        text: root.banner.title || ""
                        textFormat: Text.PlainText
                        font: F.display(66, 500)
                        color: Design.hex(0xEFE9DD)
                        elide: Text.ElideRight
                    }
                    Text {
                        width: Math.min(400, parent.width)
                        text: root.banner.text || ""
                        textFormat: Text.PlainText
                        font: F.ui(16.5)
                        color: Design.hex(0xCFC8BA)
                        lineHeightMode: Text.FixedHeight
                        lineHeight: F.pixelSize(16.5) + 5 + 4
                        wrapMode: Text.Wrap
                    }
                    Item { width: 1; height: 8 - 18 + 18 }
                    Row {
                        spacing: 10
                        QLButton {
                            objectName: "home.hero"
                            theme: Themes.darkP
                            kind: "primary"
                            large: true
                            text: root.banner.heroLabel || ""
                            onClicked: page.pressHero()
                        }
                        QLButton {
                            id: browse
                            objectName: "home.browse"
                            theme: Themes.darkP
                            kind: "ghost"
                            large: true
                            text: "Browse all plugins"
                            rightPadding: look.padding + 19
                            onClicked: page.goLibrary()
                            Symbol {
                                anchors.verticalCenter: parent.verticalCenter
                                x: parent.width - browse.look.padding - width
                                name: "chevron.right"
                                size: 11
                                weight: "semibold"
                                color: browse.look.text
                            }
                        }
                    }
                }
                T.AbstractButton {
                    id: heroArt
                    objectName: "home.heroArt"
                    anchors.right: parent.right
                    anchors.rightMargin: 38
                    anchors.verticalCenter: parent.verticalCenter
                    height: parent.height - 76
                    width: Math.min(560, height * 1.5625)
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: root.banner.name || ""
                    onClicked: page.openProduct(root.banner.productId)
                    Keys.onReturnPressed: (event) => { clicked(); event.accepted = true }
                    contentItem: Item {}
                    background: Item {
                        SmoothShadow {
                            anchors.fill: parent
                            anchors.margins: -extent
                            radius: 10
                            color: Qt.rgba(0, 0, 0, 0.6)
                            blur: 30
                            offsetY: 18
                        }
                        ProductArt {
                            anchors.fill: parent
                            theme: root.theme
                            hero: true
                            radius: 10
                            name: root.banner.name || ""
                            category: root.banner.category || ""
                            cardArt: root.banner.cardArt || ""
                            heroArt: root.banner.heroArt || ""
                        }
                    }
                }
            }
            Row {
                objectName: "home.dots"
                x: 42
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 28
                spacing: 8
                Repeater {
                    model: root.banner.dots || 1
                    T.AbstractButton {
                        required property int index
                        readonly property bool current: index === root.banner.current
                        anchors.verticalCenter: parent.verticalCenter
                        width: current ? 36 : 18
                        height: 11
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: "Slide " + (index + 1)
                        onClicked: page.showSlide(index)
                        Keys.onReturnPressed: (event) => { clicked(); event.accepted = true }
                        contentItem: Item {}
                        background: SmoothRect {
                            y: 4
                            width: parent.width
                            height: 3
                            capsule: true
                            fill: parent.current ? Design.hex(0xD8B878) : Qt.rgba(1, 1, 1, 0.18)
                        }
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: 6
                    text: root.banner.counter || ""
                    textFormat: Text.PlainText
                    font: F.mono(11.5)
                    color: Qt.rgba(1, 1, 1, 0.55)
                }
            }
            SmoothRect {
                anchors.fill: parent
                radius: 16
                stroke: Qt.rgba(1, 1, 1, 0.06)
                strokeWidth: 1
            }
        }

        Column {
            width: parent.width
            spacing: 18
            SectionHead {
                width: parent.width
                theme: root.theme
                title: "Featured"
                sub: "Picked from the Larkspur family"
                more: "View all"
                action: function() { page.goLibrary() }
            }
            Item {
                id: featured
                objectName: "home.featured"
                width: parent.width
                height: featuredGrid.height
                readonly property var layout: helper.fixedColumns(width, 4, 22)
                Grid {
                    id: featuredGrid
                    columns: 4
                    columnSpacing: 22
                    rowSpacing: 22
                    Repeater {
                        model: page.featured
                        ProductCard {
                            required property var row
                            width: featured.layout.cellWidth
                            bridge: root.bridge
                            theme: root.theme
                            card: row
                        }
                    }
                }
            }
        }

        Column {
            width: parent.width
            spacing: 18
            SectionHead {
                width: parent.width
                theme: root.theme
                title: "On this Mac"
                sub: page.installedSub
                more: page.installedLink
                action: function() { page.followInstalledLink() }
            }
            Row {
                objectName: "home.installed"
                spacing: 18
                Repeater {
                    model: page.installed
                    T.AbstractButton {
                        id: tile
                        required property var row
                        width: (column.width - 36) / 3
                        height: 87
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: row.name
                        onClicked: page.openProduct(row.id)
                        Keys.onReturnPressed: (event) => { clicked(); event.accepted = true }
                        contentItem: Item {}
                        background: Card { theme: root.theme }
                        ProductArt {
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            width: 92
                            height: 59
                            radius: 6
                            theme: root.theme
                            name: tile.row.name
                            category: tile.row.category
                            cardArt: tile.row.cardArt
                        }
                        Column {
                            x: 14 + 92 + 14
                            width: parent.width - x - 14 - 14 - 14
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Row {
                                spacing: 6
                                Text {
                                    id: tileName
                                    text: tile.row.name
                                    textFormat: Text.PlainText
                                    font: F.ui(15, 600)
                                    color: root.theme.ink
                                }
                                Text {
                                    anchors.baseline: tileName.baseline
                                    text: tile.row.version
                                    textFormat: Text.PlainText
                                    font: F.mono(12)
                                    color: root.theme.ink3
                                }
                            }
                            Text {
                                width: parent.width
                                text: tile.row.detail
                                textFormat: Text.PlainText
                                font: F.ui(12.5)
                                color: root.theme.ink2
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Pill { theme: root.theme; text: tile.row.pill; tone: tile.row.tone }
                        }
                        Symbol {
                            anchors.right: parent.right
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron.right"
                            size: 11
                            weight: "semibold"
                            color: root.theme.ink3
                        }
                    }
                }
            }
        }

        Column {
            width: parent.width
            spacing: 18
            SectionHead {
                width: parent.width
                theme: root.theme
                title: "Free Minis"
                sub: "Twelve free plugins, each the heart of a Flagship one"
                more: "All twelve in M-Strip"
                action: function() { page.openStrip() }
            }
            Row {
                id: minis
                objectName: "home.minis"
                spacing: 16
                readonly property real tileWidth: page.minis.count > 0 ? (column.width - 16 * (page.minis.count - 1)) / page.minis.count : 0
                Repeater {
                    model: page.minis
                    T.AbstractButton {
                        id: mini
                        required property var row
                        width: minis.tileWidth
                        height: miniCol.height
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: row.name
                        onClicked: page.openProduct(row.id)
                        Keys.onReturnPressed: (event) => { clicked(); event.accepted = true }
                        contentItem: Item {}
                        background: Item {}
                        Column {
                            id: miniCol
                            width: parent.width
                            spacing: 7
                            ProductArt {
                                width: parent.width
                                height: width * 397 / 620
                                radius: 7
                                theme: root.theme
                                name: mini.row.name
                                category: mini.row.category
                                cardArt: mini.row.cardArt
                            }
                            Text {
                                width: parent.width
                                text: mini.row.name
                                textFormat: Text.PlainText
                                font: F.ui(13.5, 600)
                                color: root.theme.ink
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Text {
                                text: mini.row.status
                                textFormat: Text.PlainText
                                font: F.ui(12)
                                color: root.theme.color(mini.row.color)
                            }
                        }
                    }
                }
            }
        }

        Row {
            width: parent.width
            topPadding: 8
            spacing: 12
            ArtImage {
                anchors.verticalCenter: parent.verticalCenter
                path: Art.mark
                visible: loaded
                height: 16
                width: loaded ? 16 * aspect : 0
            }
            Text {
                id: brand
                anchors.verticalCenter: parent.verticalCenter
                text: page.brandLine
                textFormat: Text.PlainText
                font: F.ui(12.5)
                color: root.theme.ink3
            }
            Item { width: parent.width - brand.width - version.width - 16 * 3 - 24; height: 1 }
            Text {
                id: version
                anchors.verticalCenter: parent.verticalCenter
                text: page.centerVersion
                textFormat: Text.PlainText
                font: F.ui(12.5)
                color: root.theme.ink3
            }
        }
    }
}
