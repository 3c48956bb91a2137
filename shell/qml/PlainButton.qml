import QtQuick
import QtQuick.Templates as T
import Quellon.Design

// A chrome button with no border, background or pressed tint: its whole
// rectangle takes clicks; Space and Return press it; `tip` shows on hover.
T.AbstractButton {
    id: control
    property Theme theme: Themes.fallback
    property string tip
    // The shape the keyboard-focus ring follows.
    property real focusRadius: 6
    property bool focusCapsule: false
    focusPolicy: Qt.StrongFocus
    padding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: tip !== "" ? tip : text
    Keys.onReturnPressed: (event) => { if (control.enabled) control.clicked(); event.accepted = true }
    Keys.onEnterPressed: (event) => { if (control.enabled) control.clicked(); event.accepted = true }

    FocusRing {
        theme: control.theme
        controlRadius: control.focusRadius
        controlCapsule: control.focusCapsule
    }
    Loader {
        anchors.fill: parent
        active: control.tip !== "" && control.hovered
        sourceComponent: Tip {
            theme: control.theme
            text: control.tip
            visible: true
        }
    }
}
