import QtQuick
import QtQuick.Templates as T
import Quellon.Design

// The Center's text button: "primary", "ghost", "quiet" or "danger", normal
// (30 high) or large (42 high); the whole rectangle takes clicks.
T.Button {
    id: control
    property Theme theme: Themes.fallback
    property string kind: "primary"
    property bool large: false
    readonly property var look: theme.button(kind, large)

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: look.height
    leftPadding: look.padding
    rightPadding: look.padding
    topPadding: 0
    bottomPadding: 0
    opacity: theme.buttonOpacity(enabled, pressed)
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    // Return activates a focused button as Space does.
    Keys.onReturnPressed: (event) => { control.clicked(); event.accepted = true }
    Keys.onEnterPressed: (event) => { control.clicked(); event.accepted = true }

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: F.ui(control.look.fontSize, control.look.weight)
        color: control.look.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    FocusRing {
        theme: control.theme
        controlRadius: control.look.radius
    }
    background: SmoothRect {
        implicitHeight: control.look.height
        radius: control.look.radius
        fill: control.look.fill
        stroke: control.look.border
        strokeWidth: 1
    }
}
