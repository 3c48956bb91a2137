import QtQuick
import Quellon.Design
import Quellon.Pages

// The catalogue products matching the top bar's search text.
Item {
    id: root
    property var bridge
    property var theme: Themes.fallback
    implicitHeight: column.height

    PageScroll { followFocus: true }

    SearchPageModel { id: page; bridge: root.bridge }

    Column {
        id: column
        width: root.width
        spacing: 24
        PageHeader {
            width: parent.width
            theme: root.theme
            title: "Search"
            subtitle: page.subtitle
        }
        ProductGrid {
            objectName: "search.grid"
            width: parent.width
            visible: page.cards.count > 0
            bridge: root.bridge
            theme: root.theme
            cards: page.cards
        }
        Row {
            objectName: "search.note"
            spacing: 10
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "text.magnifyingglass"
                size: 13
                color: root.theme.ink3
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: page.note
                textFormat: Text.PlainText
                font: F.ui(13)
                color: root.theme.ink3
            }
        }
    }
}
