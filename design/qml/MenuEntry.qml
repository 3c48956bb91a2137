import QtQuick
import QtQuick.Templates as T
import Quellon.Design

// A menu item whose label is always plain text (the Basic one reads markup).
T.MenuItem {
    id: control
    property Theme theme: Themes.fallback
    implicitWidth: Math.max(160, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 28
    leftPadding: 12
    rightPadding: 12
    Accessible.name: text

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: F.ui(13.5)
        color: control.theme.ink
        opacity: control.enabled ? 1 : 0.45
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    FocusRing {
        theme: control.theme
        controlRadius: 5
        reach: 0
    }
    background: SmoothRect {
        radius: 5
        fill: control.highlighted ? control.theme.brassSoft : "transparent"
    }
}
