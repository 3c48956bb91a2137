import QtQuick
import QtQuick.Templates as T

// A button without chrome whose whole rectangle takes clicks: Tab reaches
// it, Return and Enter activate it as Space does, and `text` names it.
T.AbstractButton {
    id: control
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    Keys.onReturnPressed: (event) => { control.clicked(); event.accepted = true }
    Keys.onEnterPressed: (event) => { control.clicked(); event.accepted = true }
    contentItem: Item {}
    background: Item {}
}
