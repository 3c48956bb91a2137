import QtQuick
import Quellon.Design

// The shared card: a continuous-corner surface with a soft shadow and a
// hairline border over its content. It adds no padding.
Item {
    id: root
    property Theme theme: Themes.fallback
    property real radius: 12
    // A colour, or undefined for the palette's `surface`.
    property var fill: undefined
    readonly property var look: theme.card(radius)
    default property alias content: body.data

    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height

    SmoothShadow {
        anchors.fill: parent
        anchors.margins: -extent
        radius: root.radius
        color: root.look.shadow
        blur: root.look.shadowBlur
        offsetX: root.look.shadowX
        offsetY: root.look.shadowY
    }
    SmoothRect {
        objectName: "card.fill"
        anchors.fill: parent
        radius: root.radius
        fill: root.fill !== undefined ? root.fill : root.look.fill
    }
    Item {
        id: body
        anchors.fill: parent
    }
    SmoothRect {
        anchors.fill: parent
        radius: root.radius
        stroke: root.look.border
        strokeWidth: 1
    }
}
