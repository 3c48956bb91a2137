import QtQuick
import QtQuick.Templates as T
import Quellon.Design

// A check box whose label is always plain text (the Basic one reads markup).
T.CheckBox {
    id: control
    property Theme theme: Themes.fallback
    implicitWidth: implicitIndicatorWidth + spacing + implicitContentWidth
    implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight)
    spacing: 8
    padding: 0
    opacity: enabled ? 1 : 0.45
    Accessible.name: text
    // Where the box sits: centred on a one-line label; a label of several
    // lines sets it on its first line.
    property real indicatorY: (height - 16) / 2

    indicator: SmoothRect {
        implicitWidth: 16
        implicitHeight: 16
        y: control.indicatorY
        radius: 4
        fill: control.checked ? control.theme.brass2 : control.theme.sunken
        stroke: control.checked ? "transparent" : control.theme.line2
        strokeWidth: 1
        FocusRing {
            theme: control.theme
            control: control
            controlRadius: 4
        }
        Symbol {
            anchors.centerIn: parent
            visible: control.checked
            name: "checkmark"
            size: 10
            weight: "bold"
            color: control.theme.btnInk
        }
    }
    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        textFormat: Text.PlainText
        font: F.ui(13.5)
        color: control.theme.ink
        verticalAlignment: Text.AlignVCenter
    }
}
