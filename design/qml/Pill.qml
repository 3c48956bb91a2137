import QtQuick
import Quellon.Design

// The status capsule, 20 high; tone "brass" (default), "ok", "warn", "bad" or "plain".
Item {
    id: root
    property Theme theme: Themes.fallback
    property string text
    property string tone: "brass"
    readonly property var look: theme.pill(tone)

    implicitWidth: label.implicitWidth + 16
    implicitHeight: 20
    baselineOffset: label.y + label.baselineOffset

    SmoothRect {
        anchors.fill: parent
        capsule: true
        fill: root.look.fill
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font: F.ui(11.5, 600)
        color: root.look.text
    }
}
