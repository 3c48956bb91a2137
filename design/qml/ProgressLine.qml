import QtQuick
import Quellon.Design

// A thin progress bar over the full width it is given: the `track` capsule
// and over it the share `value` (clamped; a non-number fills all).
Item {
    id: root
    property Theme theme: Themes.fallback
    property real value: 0
    property var color: undefined
    property real barHeight: 3

    implicitHeight: barHeight
    implicitWidth: 100

    SmoothRect {
        width: parent.width
        height: root.barHeight
        capsule: true
        fill: root.theme.track
    }
    SmoothRect {
        objectName: "progressLine.fill"
        width: parent.width * Design.fraction(root.value)
        height: root.barHeight
        visible: width > 0
        capsule: true
        fill: root.color !== undefined ? root.color : root.theme.brass2
    }
}
