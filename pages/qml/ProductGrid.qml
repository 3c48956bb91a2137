import QtQuick
import Quellon.Design
import Quellon.Pages

// Product cards in adaptive columns (230 to 340 wide, 22 apart) or in a
// fixed number of columns. Inside the page scroller only the rows near its
// visible part are built, through a window over the keyed list that moves
// a row at a time, so a card that stays near the view keeps its identity
// (the page keeps the focused card in view, so Tab builds on).
Item {
    id: root
    property var bridge
    property var theme: Themes.fallback
    property var cards
    // 0: adaptive columns; otherwise that many columns sharing the width.
    property int columns: 0
    property real rowSpacing: 30
    readonly property real columnSpacing: 22
    readonly property var layout: columns > 0 ? helper.fixedColumns(width, columns, columnSpacing) : helper.columns(width)
    readonly property int perRow: Math.max(1, layout.count)
    readonly property real cellHeight: probe.implicitHeight
    readonly property real pitch: cellHeight + rowSpacing
    readonly property int rows: cards ? Math.ceil(cards.count / perRow) : 0
    // What is built, in the grid's own coordinates: the visible part and
    // one scroller height above and below it; everything without a scroller.
    // The rows out of view come from the second frame on, so the page shows
    // sooner; a key that moves the focus brings them at once.
    readonly property Item scroller: scroll.scroller
    property bool ahead: false
    readonly property real margin: scroller && ahead ? scroller.height : 0
    readonly property real reachTop: scroller ? scroller.contentY - scroll.offsetOf(root) - margin : -Infinity
    readonly property real reachBottom: scroller ? reachTop + scroller.height + 2 * margin : Infinity
    // The rows that reach into it, [firstRow, endRow).
    readonly property int firstRow: pitch > 0 ? Math.max(0, Math.ceil((reachTop - cellHeight) / pitch)) : 0
    readonly property int endRow: pitch > 0 ? Math.max(firstRow, Math.min(rows, Math.floor(reachBottom / pitch) + 1)) : rows

    implicitHeight: rows > 0 ? rows * pitch - rowSpacing : 0

    PageScroll { id: scroll; page: root }
    Connections {
        target: root.ahead ? null : root.Window.window
        function onFrameSwapped() { root.ahead = true }
        function onActiveFocusItemChanged() { root.ahead = true }
    }
    CatalogueCards { id: helper; bridge: root.bridge }
    GridWindow {
        id: shown
        source: root.cards
        from: root.firstRow * root.perRow
        to: root.endRow * root.perRow
    }

    // Measures the cards' common height; never shown.
    ProductCard {
        id: probe
        visible: false
        width: root.layout.cellWidth
        theme: root.theme
        card: ({ name: "M", kind: "M", tagline: "M" })
    }

    Repeater {
        model: shown
        ProductCard {
            required property var row
            required property int index
            readonly property int at: shown.first + index
            x: root.layout.inset + (at % root.perRow) * (root.layout.cellWidth + root.columnSpacing)
            y: Math.floor(at / root.perRow) * root.pitch
            width: root.layout.cellWidth
            theme: root.theme
            actions: helper
            card: row
        }
    }
}
