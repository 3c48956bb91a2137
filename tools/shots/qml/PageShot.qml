import QtQuick
import Quellon.Design
import Quellon.Shell

// A page shot: the window's content for the model's route, with the demo
// badge over the bottom-right corner when the versions are made up.
Item {
    id: root
    property var bridge
    property bool darkScheme: false
    property bool demo: false
    width: 1440
    height: 900

    RootView {
        anchors.fill: parent
        bridge: root.bridge
        darkScheme: root.darkScheme
    }

    Item {
        objectName: "shots.demoBadge"
        visible: root.demo
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 24
        anchors.bottomMargin: 24
        width: badge.implicitWidth + 20
        height: badge.implicitHeight + 8

        SmoothRect {
            anchors.fill: parent
            capsule: true
            fill: Design.hex(0xE9C98A)
        }
        Text {
            id: badge
            anchors.centerIn: parent
            text: "DEMO · versions bumped in memory to show the update UI"
            textFormat: Text.PlainText
            font: F.ui(11.5, 600, 1)
            color: Design.hex(0x000000)
        }
    }
}
