import QtQuick
import Quellon.Design
import Quellon.Pages

// The whole catalogue as cards, split into what is on this Mac and the rest,
// with filter tabs, category chips, a sort, "Rescan" and the upgrade banner.
Item {
    id: root
    property var bridge
    property var theme: Themes.fallback
    implicitHeight: column.height

    PageScroll { followFocus: true }

    LibraryPageModel { id: page; bridge: root.bridge }

    // A titled grid: the title, its number of products and their cards; none when empty.
    component GridSection: Column {
        id: section
        property string title
        property var cards
        visible: cards.count > 0
        width: column.width
        spacing: 14
        Row {
            spacing: 8
            Text { id: sectionTitle; text: section.title; textFormat: Text.PlainText; font: F.ui(15, 600); color: root.theme.ink }
            Text { anchors.baseline: sectionTitle.baseline; text: String(section.cards.count); textFormat: Text.PlainText; font: F.ui(13.5); color: root.theme.ink3 }
        }
        ProductGrid { width: parent.width; bridge: root.bridge; theme: root.theme; cards: section.cards }
    }

    Column {
        id: column
        width: root.width
        spacing: 26

        PageHeader {
            width: parent.width
            theme: root.theme
            title: "Library"
            subtitle: "Your plugins on this Mac and the free Minis. Everything else from the Larkspur family is below."
            Row {
                spacing: 10
                Text {
                    id: origin
                    objectName: "library.origin"
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.origin
                    textFormat: Text.PlainText
                    font: F.ui(12.5)
                    color: root.theme.ink3
                    HoverHandler { id: originHover }
                    Tip {
                        theme: root.theme
                        text: page.originTip
                        visible: originHover.hovered && page.originTip.length > 0
                    }
                }
                QLButton {
                    id: rescan
                    objectName: "library.rescan"
                    theme: root.theme
                    kind: "ghost"
                    text: "Rescan"
                    leftPadding: look.padding + 11.5 * 1.2 + 7
                    onClicked: page.rescan()
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        x: rescan.look.padding
                        name: "arrow.clockwise"
                        size: 11.5
                        weight: "semibold"
                        color: rescan.look.text
                    }
                    Tip { theme: root.theme; text: "Look through the plug-in folders again"; visible: rescan.hovered }
                }
            }
        }

        // The upgrade banner: fixed colours, the same in both palettes.
        Item {
            objectName: "library.banner"
            visible: page.banner.fullId !== undefined
            width: parent.width
            // 220 high, or taller when the texts wrap, so the button keeps its padding.
            height: visible ? Math.max(220, bannerText.height + 52) : 0
            SmoothRect {
                anchors.fill: parent
                radius: 14
                fill: Design.hex(0x1E1C19)
                fill2: Design.hex(0x131210)
                gradientStart: Qt.point(0, 0.5)
                gradientEnd: Qt.point(1, 0.5)
            }
            ProductArt {
                anchors.right: parent.right
                width: Math.min(520, parent.width)
                height: parent.height
                theme: root.theme
                radius: 14
                name: page.banner.name || ""
                category: page.banner.category || ""
                cardArt: page.banner.cardArt || ""
                masked: true
                maskFrom: Qt.point(0, 0.5)
                maskTo: Qt.point(0.5, 0.5)
                maskFromOpacity: 0
                maskToOpacity: 0.85
            }
            Column {
                id: bannerText
                x: 26
                y: 26
                spacing: 10
                Eyebrow { theme: root.theme; text: page.banner.eyebrow || ""; color: Design.hex(0xD8B878) }
                Text {
                    width: Math.min(implicitWidth, root.width - 52 - 260)
                    text: page.banner.heading || ""
                    textFormat: Text.PlainText
                    font: F.display(32, 500)
                    color: Design.hex(0xEFE9DD)
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Text {
                    width: Math.min(460, implicitWidth)
                    text: page.banner.sentence || ""
                    textFormat: Text.PlainText
                    font: F.ui(14)
                    color: Design.hex(0xCFC8BA)
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
                Row {
                    topPadding: 4
                    spacing: 10
                    QLButton {
                        objectName: "library.bannerButton"
                        theme: Themes.darkP
                        kind: "primary"
                        text: page.banner.button || ""
                        onClicked: page.openProduct(page.banner.fullId)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.banner.price || ""
                        textFormat: Text.PlainText
                        font: F.ui(13)
                        color: Design.hex(0xA9A294)
                    }
                }
            }
            SmoothRect {
                anchors.fill: parent
                radius: 14
                stroke: Qt.rgba(1, 1, 1, 0.06)
                strokeWidth: 1
            }
        }

        Column {
            width: parent.width
            spacing: 14
            Item {
                width: tabs.width + 6
                height: tabs.height + 6
                SmoothRect {
                    anchors.fill: parent
                    radius: 9
                    fill: root.theme.sunken
                    stroke: root.theme.line
                    strokeWidth: 1
                }
                Row {
                    id: tabs
                    objectName: "library.tabs"
                    x: 3
                    y: 3
                    spacing: 2
                    Repeater {
                        model: page.tabs
                        PlainButton {
                            id: tab
                            required property var modelData
                            objectName: "library.tab." + modelData.name
                            height: 30
                            width: tabRow.width + 24
                            text: modelData.name + " " + modelData.count
                            onClicked: page.filter = modelData.name
                            background: SmoothRect {
                                radius: 7
                                fill: tab.modelData.current ? root.theme.surface : "transparent"
                                stroke: tab.modelData.current ? root.theme.line2 : "transparent"
                                strokeWidth: 1
                            }
                            Row {
                                id: tabRow
                                x: 12
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: tab.modelData.name
                                    textFormat: Text.PlainText
                                    font: F.ui(13.5, tab.modelData.current ? 600 : 400)
                                    color: root.theme.ink
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: String(tab.modelData.count)
                                    textFormat: Text.PlainText
                                    font: F.ui(12.5)
                                    color: root.theme.ink3
                                }
                            }
                        }
                    }
                }
            }
            // The chips give way to "Sort": they wrap onto a second line rather than run under it.
            Item {
                width: parent.width
                height: Math.max(chips.height, sortRow.height)
                Flow {
                    id: chips
                    objectName: "library.chips"
                    width: parent.width - sortRow.width - 16
                    spacing: 8
                    Repeater {
                        model: page.chips
                        PlainButton {
                            id: chip
                            required property string modelData
                            readonly property bool current: modelData === page.category
                            height: 30
                            width: chipText.implicitWidth + 26
                            text: modelData
                            onClicked: page.category = modelData
                            background: SmoothRect {
                                capsule: true
                                fill: chip.current ? root.theme.btn : "transparent"
                                stroke: chip.current ? "transparent" : root.theme.line2
                                strokeWidth: 1
                            }
                            Text {
                                id: chipText
                                anchors.centerIn: parent
                                text: chip.modelData
                                textFormat: Text.PlainText
                                font: F.ui(13.5, chip.current ? 600 : 400)
                                color: chip.current ? root.theme.btnInk : root.theme.ink
                            }
                        }
                    }
                }
                Row {
                    id: sortRow
                    anchors.right: parent.right
                    spacing: 10
                    Text {
                        objectName: "library.sortLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Sort"
                        textFormat: Text.PlainText
                        font: F.ui(13)
                        color: root.theme.ink3
                    }
                    QLPicker {
                        objectName: "library.sort"
                        width: 110
                        theme: root.theme
                        model: page.sorts
                        currentIndex: page.sorts.indexOf(page.sort)
                        onActivated: (index) => page.sort = page.sorts[index]
                    }
                }
            }
        }

        GridSection { objectName: "library.mine"; title: page.mineTitle; cards: page.mine }
        GridSection { objectName: "library.other"; title: page.otherTitle; cards: page.other }
        Text {
            objectName: "library.empty"
            visible: page.empty
            width: parent.width
            topPadding: 40
            bottomPadding: 40
            horizontalAlignment: Text.AlignHCenter
            text: page.emptyText
            textFormat: Text.PlainText
            font: F.ui(14)
            color: root.theme.ink3
        }
    }
}
