import QtQuick
import Quellon.Design

// The capsule of one short message.
Item {
    id: root
    property Theme theme: Themes.fallback
    property string text
    // The widest the capsule may grow; a longer message is clipped inside it.
    property real maxWidth: Infinity
    implicitWidth: Math.min(label.implicitWidth + 32, maxWidth)
    implicitHeight: label.implicitHeight + 20

    SmoothShadow {
        anchors.fill: parent
        anchors.margins: -extent
        capsule: true
        blur: 14
        offsetY: 6
        color: Design.hex(0x000000, 0.3)
    }
    SmoothRect {
        objectName: "toast.capsule"
        anchors.fill: parent
        capsule: true
        fill: Qt.rgba(root.theme.glass.r, root.theme.glass.g, root.theme.glass.b, root.theme.glass.a * 0.96)
        stroke: Design.hex(0xFFFFFF, 0.08)
        strokeWidth: 1
    }
    Text {
        id: label
        objectName: "toast.text"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width - 32)
        clip: true
        text: root.text
        textFormat: Text.PlainText
        font: F.ui(13.5, 500)
        color: root.theme.onGlass
    }
}
