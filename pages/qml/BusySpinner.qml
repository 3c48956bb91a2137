import QtQuick
import Quellon.Design

// The small indeterminate progress indicator: a turning quarter ring.
ProgressRing {
    id: root
    property Theme theme: Themes.fallback
    implicitWidth: 16
    implicitHeight: 16
    value: 0.25
    lineWidth: 2
    trackWidth: 2
    color: theme.ink2
    trackColor: theme.line
    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
        running: root.visible
    }
}
