import QtQuick
import Quellon.Design

// The two platform symbols, in `ink3`.
Row {
    property Theme theme: Themes.fallback
    spacing: 6
    Symbol {
        anchors.verticalCenter: parent.verticalCenter
        name: "apple.logo"
        size: 11
        color: parent.theme.ink3
    }
    Symbol {
        anchors.verticalCenter: parent.verticalCenter
        name: "square.grid.2x2.fill"
        size: 9.5
        color: parent.theme.ink3
    }
}
