import QtQuick
import Quellon.Design
import Quellon.Pages

// Product cards in adaptive columns (230 to 340 wide, 22 apart, rows 30
// apart), one per row of a keyed list, so each card keeps its identity.
Item {
    id: root
    property var bridge
    property var theme: Themes.fallback
    property var cards
    property var layout: helper.columns(width)

    implicitHeight: grid.height

    CatalogueCards { id: helper; bridge: root.bridge }

    Grid {
        id: grid
        x: root.layout.inset
        columns: root.layout.count
        columnSpacing: 22
        rowSpacing: 30
        Repeater {
            model: root.cards
            ProductCard {
                required property var row
                width: root.layout.cellWidth
                bridge: root.bridge
                theme: root.theme
                card: row
            }
        }
    }
}
