import QtQuick
import Quellon.Design

// A filled status circle, 7 across unless told otherwise.
SmoothRect {
    property color color: "black"
    property real size: 7
    implicitWidth: size
    implicitHeight: size
    capsule: true
    fill: color
}
