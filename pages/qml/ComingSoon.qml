import QtQuick
import Quellon.Design

// The card that announces a feature that is not offered yet.
Card {
    id: root
    property string icon
    property string title
    property string text

    implicitWidth: 600
    implicitHeight: Math.max(48, column.implicitHeight) + 44

    SmoothRect {
        id: tile
        objectName: "comingSoon.tile"
        x: 22
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        radius: 12
        fill: root.theme.brassSoft
        Symbol {
            anchors.centerIn: parent
            name: root.icon
            size: 20
            color: root.theme.brass
        }
    }
    Column {
        id: column
        x: tile.x + tile.width + 18
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - x - 22
        spacing: 4
        Row {
            spacing: 10
            Text {
                objectName: "comingSoon.title"
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                font: F.ui(16, 600)
                color: root.theme.ink
            }
            Pill {
                anchors.verticalCenter: parent.verticalCenter
                theme: root.theme
                text: "Coming soon"
                tone: "plain"
            }
        }
        Text {
            width: column.width
            text: root.text
            textFormat: Text.PlainText
            font: F.ui(13.5)
            color: root.theme.ink2
            wrapMode: Text.Wrap
        }
    }
}
