import QtQuick
import QtQuick.Templates as T
import Quellon.Design

// A chrome-less text link with a chevron, in `brass`.
T.AbstractButton {
    id: control
    property Theme theme: Themes.fallback
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    baselineOffset: label.y + label.baselineOffset
    padding: 0
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    // Return activates a focused button as Space does.
    Keys.onReturnPressed: (event) => { control.clicked(); event.accepted = true }
    Keys.onEnterPressed: (event) => { control.clicked(); event.accepted = true }

    contentItem: Item {}
    FocusRing {
        theme: control.theme
        controlRadius: 4
    }
    Row {
        id: row
        spacing: 5
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            textFormat: Text.PlainText
            font: F.ui(13.5, 500)
            color: control.theme.brass
        }
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.right"
            size: 10
            weight: "semibold"
            color: control.theme.brass
        }
    }
}
