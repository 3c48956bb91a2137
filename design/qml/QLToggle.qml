import QtQuick
import QtQuick.Templates as T
import Quellon.Design

// A label and then the switch. Only the switch reacts to taps; `toggled`
// carries the new state for the caller to store.
Row {
    id: root
    property Theme theme: Themes.fallback
    property string text
    // What assistive technology calls the switch when no label is shown.
    property string accessibleName: text
    property bool checked: false
    signal toggled(bool on)

    spacing: 10

    QLText {
        anchors.verticalCenter: parent.verticalCenter
        theme: root.theme
        text: root.text
        visible: text.length > 0
    }

    T.Switch {
        id: toggle
        objectName: "toggle.switch"
        anchors.verticalCenter: parent.verticalCenter
        readonly property var look: root.theme.toggle(root.checked, enabled)
        checked: root.checked
        implicitWidth: 34
        implicitHeight: 20
        padding: 0
        opacity: look.switchOpacity
        Accessible.name: root.accessibleName
        onToggled: {
            root.checked = checked
            root.toggled(checked)
        }

        indicator: Item {
            implicitWidth: 34
            implicitHeight: 20
            SmoothRect {
                anchors.fill: parent
                capsule: true
                fill: toggle.look.track
                stroke: toggle.look.border
                strokeWidth: toggle.look.borderWidth
                Behavior on fill {
                    ColorAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: Design.easeOut }
                }
            }
            Item {
                x: toggle.look.knobX
                y: 2
                width: 16
                height: 16
                Behavior on x {
                    NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: Design.easeOut }
                }
                SmoothShadow {
                    anchors.fill: parent
                    anchors.margins: -extent
                    capsule: true
                    color: Qt.rgba(0, 0, 0, 0.25)
                    blur: 1
                    offsetY: 1
                }
                SmoothRect {
                    anchors.fill: parent
                    capsule: true
                    fill: "white"
                }
            }
            FocusRing {
                theme: root.theme
                control: toggle
                controlCapsule: true
            }
        }
        contentItem: Item {}
    }
}
