import QtQuick
import Quellon.Design

// Shows the map `value` through `delegate` (which reads `parent.value`).
// When the map's `keyField` entry changes and its `easedField` entry is
// true, the old copy fades out as the new one fades in with an ease-in-out
// curve; any other change shows at once.
Item {
    id: root
    property var value: ({})
    property string keyField: "key"
    property string easedField: "eased"
    property Component delegate
    // The platform's default length of an ease-in-out animation.
    property int duration: 350
    // `shown` draws at `progress`, `leaving` at 1 - progress.
    property var shown: ({})
    property var leaving: ({})
    property real progress: 1
    readonly property bool fading: progress < 1

    function follow() {
        const next = value || {}
        if (next[keyField] !== shown[keyField]) {
            if (next[easedField]) {
                leaving = shown
                fade.restart()
            } else {
                fade.stop()
                progress = 1
            }
        }
        shown = next
    }
    onValueChanged: follow()
    Component.onCompleted: shown = value || {}

    NumberAnimation {
        id: fade
        target: root
        property: "progress"
        from: 0
        to: 1
        duration: root.duration
        easing.type: Easing.Bezier
        easing.bezierCurve: Design.easeInOut
    }

    Loader {
        objectName: "crossFade.leaving"
        anchors.fill: parent
        active: root.fading
        enabled: false
        opacity: 1 - root.progress
        sourceComponent: root.delegate
        property var value: root.leaving
    }
    Loader {
        objectName: "crossFade.shown"
        anchors.fill: parent
        opacity: root.progress
        sourceComponent: root.delegate
        property var value: root.shown
    }
}
