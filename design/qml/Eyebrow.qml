import QtQuick
import Quellon.Design

// The small upper-case label above a title; `brass` unless given a colour.
Item {
    id: root
    property Theme theme: Themes.fallback
    property string text
    property var color: undefined

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    baselineOffset: label.baselineOffset

    Text {
        id: label
        objectName: "eyebrow.text"
        width: root.width
        elide: Text.ElideRight
        text: Design.upper(root.text)
        textFormat: Text.PlainText
        font: F.ui(11.5, 600, 2.2)
        color: root.color !== undefined ? root.color : root.theme.brass
    }
}
