import QtQuick
import QtQuick.Templates as T
import Quellon.Design

// A modal sheet inside the window (so it is part of the window's capture),
// centred over a dimmed page, on the card surface; Escape closes it.
T.Popup {
    id: control
    property Theme theme: Themes.fallback
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    // A template popup has no size of its own: the content's size plus the padding.
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding)
    closePolicy: T.Popup.CloseOnEscape

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.3) }
    background: Card {
        theme: control.theme
    }
}
