import QtQuick
import Quellon.Design
import Quellon.Pages

// The first page: the banner's slides, Featured, On this Mac, Free Minis and the footer.
Item {
    id: root
    property var bridge
    property var theme: Themes.fallback
    implicitHeight: column.height

    PageScroll { followFocus: true }

    HomePageModel { id: page; bridge: root.bridge }
    readonly property var banner: page.banner

    component Counter: Text {
        leftPadding: 6
        textFormat: Text.PlainText
        font: F.mono(11.5)
        color: Qt.rgba(1, 1, 1, 0.55)
    }

    function mix(a, b, w) {
        return Qt.rgba(a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w, a.a + (b.a - a.a) * w)
    }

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
            // Gradient, glow and lines: one image.
            PaintedLayers {
                anchors.fill: parent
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
            }
            // The slide's texts, buttons and art; the timer's change fades.
            CrossFade {
                id: slides
                objectName: "home.slide"
                anchors.fill: parent
                value: root.banner
                keyField: "slide"
                delegate: Item {
                    id: slide
                    readonly property var b: parent && parent.value ? parent.value : ({})
                    visible: !!b.content
                    // The text column keeps its natural width (the text at most 400);
                    // the art fits what is left, at most 560 wide.
                    readonly property real textWidth: Math.min(
                        Math.max(slideEyebrow.implicitWidth, slideTitle.implicitWidth, Math.min(400, slideBody.implicitWidth), slideButtons.implicitWidth),
                        Math.max(0, width - 42 - 36 - 38 - 160))
                    readonly property real artWidth: Math.max(0, Math.min(560, (height - 76) * 1.5625,
                                                                            width - 42 - textWidth - 36 - 38))
                    Column {
                        id: slideColumn
                        anchors.verticalCenter: parent.verticalCenter
                        x: 42
                        width: slide.textWidth
                        spacing: 18
                        Eyebrow { id: slideEyebrow; width: parent.width; theme: root.theme; text: slide.b.eyebrow || ""; color: Design.hex(0xD8B878) }
                        Text {
                            id: slideTitle
                            width: parent.width
                            text: slide.b.title || ""
                            textFormat: Text.PlainText
                            font: F.display(66, 500)
                            color: Design.hex(0xEFE9DD)
                            // Wraps where the column is narrow, but never pushes the rest off the banner.
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "home.slideText"
                            id: slideBody
                            width: Math.min(400, parent.width)
                            text: slide.b.text || ""
                            textFormat: Text.PlainText
                            font: F.ui(16.5)
                            color: Design.hex(0xCFC8BA)
                            lineHeightMode: Text.FixedHeight
                            lineHeight: F.pixelSize(16.5) + 5 + 4
                            wrapMode: Text.Wrap
                            // As many lines as keep the centred column clear of the page dots
                            // (28 above the banner's bottom, 11 high) and as far from the top.
                            maximumLineCount: Math.max(1, Math.floor((bannerBox.height - 2 * (28 + 11) - slideEyebrow.height - slideTitle.height
                                                                      - 8 - slideButtons.height - 4 * slideColumn.spacing) / lineHeight))
                            elide: Text.ElideRight
                        }
                        Item { width: 1; height: 8 - 18 + 18 }
                        Row {
                            id: slideButtons
                            spacing: 10
                            QLButton {
                                objectName: "home.hero"
                                width: Math.min(implicitWidth, Math.max(slideColumn.width - browse.width - 10, 220))
                                theme: Themes.darkP
                                kind: "primary"
                                large: true
                                text: slide.b.heroLabel || ""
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
                    PlainButton {
                        id: heroArt
                        objectName: "home.heroArt"
                        anchors.right: parent.right
                        anchors.rightMargin: 38
                        anchors.verticalCenter: parent.verticalCenter
                        width: slide.artWidth
                        height: width / 1.5625
                        visible: width > 0
                        text: slide.b.name || ""
                        onClicked: page.openProduct(slide.b.productId)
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
                                name: slide.b.name || ""
                                category: slide.b.category || ""
                                cardArt: slide.b.cardArt || ""
                                heroArt: slide.b.heroArt || ""
                            }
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
                    PlainButton {
                        required property int index
                        // 1 for the current dot, 0 for the others, in between while the slide fades.
                        readonly property real weight: (index === slides.shown.current ? slides.progress : 0) +
                                                       (slides.fading && index === slides.leaving.current ? 1 - slides.progress : 0)
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18 + 18 * weight
                        height: 11
                        text: "Slide " + (index + 1)
                        onClicked: page.showSlide(index)
                        background: SmoothRect {
                            y: 4
                            width: parent.width
                            height: 3
                            capsule: true
                            fill: root.mix(Qt.rgba(1, 1, 1, 0.18), Design.hex(0xD8B878), parent.weight)
                        }
                    }
                }
                Item {
                    // The counter fades with the slide.
                    anchors.verticalCenter: parent.verticalCenter
                    width: counter.width
                    height: counter.height
                    Counter {
                        visible: slides.fading
                        opacity: 1 - slides.progress
                        text: slides.leaving.counter || ""
                    }
                    Counter {
                        id: counter
                        opacity: slides.progress
                        text: slides.shown.counter || ""
                    }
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
            ProductGrid {
                objectName: "home.featured"
                width: parent.width
                columns: 4
                rowSpacing: 22
                bridge: root.bridge
                theme: root.theme
                cards: page.featured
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
                    PlainButton {
                        id: tile
                        required property var row
                        width: (column.width - 36) / 3
                        height: 87
                        text: row.name
                        onClicked: page.openProduct(row.id)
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
                                    width: Math.min(implicitWidth, parent.parent.width - 6 - tileVersion.width)
                                    clip: true
                                    text: tile.row.name
                                    textFormat: Text.PlainText
                                    font: F.ui(15, 600)
                                    color: root.theme.ink
                                }
                                Text {
                                    id: tileVersion
                                    width: Math.min(implicitWidth, parent.parent.width / 3)
                                    clip: true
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
                    PlainButton {
                        id: mini
                        required property var row
                        width: minis.tileWidth
                        height: miniCol.height
                        text: row.name
                        onClicked: page.openProduct(row.id)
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
            objectName: "home.footer"
            width: parent.width
            topPadding: 8
            spacing: 12
            ArtImage {
                id: footerMark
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
            // The flexible gap: the version ends at the content's edge.
            Item {
                width: parent.width - brand.width - version.width - (footerMark.visible ? footerMark.width + 12 : 0) - 2 * 12
                height: 1
            }
            Text {
                id: version
                objectName: "home.version"
                anchors.verticalCenter: parent.verticalCenter
                text: page.centerVersion
                textFormat: Text.PlainText
                font: F.ui(12.5)
                color: root.theme.ink3
            }
        }
    }
}
