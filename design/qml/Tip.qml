import QtQuick
import QtQuick.Templates as T
import Quellon.Design

// A tooltip whose text is always plain (the Basic one reads markup).
T.ToolTip {
    id: control
    property Theme theme: Themes.fallback
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: parent ? parent.height + 6 : 0
    delay: 600
    // Kept inside the window.
    margins: 6
    padding: 6
    leftPadding: 9
    rightPadding: 9
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: F.ui(12)
        color: control.theme.ink
    }
    background: SmoothRect {
        radius: 6
        fill: control.theme.surface
        stroke: control.theme.line2
        strokeWidth: 1
    }
}
