import QtQuick
import Quellon.Design

// The small monospaced format tag, always 42 by 26.
Item {
    id: root
    property Theme theme: Themes.fallback
    property string text

    implicitWidth: 42
    implicitHeight: 26
    width: 42
    height: 26

    SmoothRect {
        anchors.fill: parent
        radius: 6
        fill: root.theme.sunken
        stroke: root.theme.line2
        strokeWidth: 1
    }
    Text {
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font: F.mono(10.5, 500)
        color: root.theme.ink2
    }
}
