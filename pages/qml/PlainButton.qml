import QtQuick
import QtQuick.Templates as T
import Quellon.Design

// A button without chrome whose whole rectangle takes clicks: Tab reaches
// it, Return and Enter activate it as Space does, and `text` names it.
T.AbstractButton {
    id: control
    // The shape the keyboard-focus ring follows.
    property real focusRadius: 6
    property bool focusCapsule: false
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    Keys.onReturnPressed: (event) => { control.clicked(); event.accepted = true }
    Keys.onEnterPressed: (event) => { control.clicked(); event.accepted = true }
    contentItem: Item {}
    background: Item {}
    FocusRing {
        controlRadius: control.focusRadius
        controlCapsule: control.focusCapsule
    }
}
