import QtQuick
import Quellon.Design
import Quellon.Pages

// Product cards in adaptive columns (230 to 340 wide, 22 apart) or in a
// fixed number of columns, one per row of a keyed list, so each card keeps
// its identity. Inside the page scroller only the rows near its visible part
// are built (the page keeps the focused card in view, so Tab builds on).
Item {
    id: root
    property var bridge
    property var theme: Themes.fallback
    property var cards
    // 0: adaptive columns; otherwise that many columns sharing the width.
    property int columns: 0
    property real rowSpacing: 30
    readonly property var layout: columns > 0 ? helper.fixedColumns(width, columns, 22) : helper.columns(width)
    readonly property int perRow: Math.max(1, layout.count)
    readonly property real cellHeight: probe.implicitHeight
    readonly property int rows: cards ? Math.ceil(cards.count / perRow) : 0
    // What is built, in the grid's own coordinates: the visible part and
    // one scroller height above and below it; everything without a scroller.
    readonly property Item scroller: scroll.scroller
    readonly property real reachTop: scroller ? scroller.contentY - scroll.offsetOf(root) - scroller.height : -Infinity
    readonly property real reachBottom: scroller ? reachTop + 3 * scroller.height : Infinity

    implicitHeight: rows > 0 ? rows * (cellHeight + rowSpacing) - rowSpacing : 0

    PageScroll { id: scroll; page: root }
    CatalogueCards { id: helper; bridge: root.bridge }

    // Measures the cards' common height; never shown.
    ProductCard {
        id: probe
        visible: false
        width: root.layout.cellWidth
        bridge: root.bridge
        theme: root.theme
        card: ({ name: "M", kind: "M", tagline: "M" })
    }

    Repeater {
        model: root.cards
        Item {
            id: slot
            required property var row
            required property int index
            readonly property int column: index % root.perRow
            x: root.layout.inset + column * (root.layout.cellWidth + 22)
            y: Math.floor(index / root.perRow) * (root.cellHeight + root.rowSpacing)
            width: root.layout.cellWidth
            height: root.cellHeight
            Loader {
                objectName: "grid.slot"
                active: slot.y + slot.height >= root.reachTop && slot.y <= root.reachBottom
                sourceComponent: ProductCard {
                    width: slot.width
                    bridge: root.bridge
                    theme: root.theme
                    card: slot.row
                }
            }
        }
    }
}
