import QtQuick
import QtQuick.Templates as T

// The scroll bar the Basic style draws (a thin capsule in its mid grey,
// darker while pressed, shown at 0.75 while scrolling and fading 0.45 s
// after), built on the templates alone: importing the controls module for
// it would load the whole style at start-up.
T.ScrollBar {
    id: control

    readonly property bool shown: policy === T.ScrollBar.AlwaysOn || (active && size < 1.0)

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 2
    visible: policy !== T.ScrollBar.AlwaysOff
    minimumSize: orientation === Qt.Horizontal ? height / width : width / height

    contentItem: Rectangle {
        implicitWidth: control.interactive ? 6 : 2
        implicitHeight: control.interactive ? 6 : 2
        radius: width / 2
        color: control.pressed ? "#353637" : "#bdbdbd"
        opacity: 0

        states: State {
            name: "shown"
            when: control.shown
            PropertyChanges { target: control.contentItem; opacity: 0.75 }
        }
        transitions: Transition {
            from: "shown"
            SequentialAnimation {
                PauseAnimation { duration: 450 }
                NumberAnimation { target: control.contentItem; property: "opacity"; duration: 200; to: 0 }
            }
        }
    }
}
