import QtQuick
import Quellon.Design
import Quellon.Shell

// One page row: icon, title, and at the right a count capsule or a badge.
PlainButton {
    id: control
    property var row
    readonly property bool active: row.active
    implicitHeight: 33
    text: row.title
    Accessible.name: row.title

    background: SmoothRect {
        radius: 8
        readonly property color soft: control.theme.brassSoft
        fill: control.active ? Qt.rgba(soft.r, soft.g, soft.b, Math.min(1, soft.a * (control.theme.dark ? 1.4 : 1.1)))
                             : "transparent"
    }
    contentItem: Item {
        Row {
            x: 12
            spacing: 11
            anchors.verticalCenter: parent.verticalCenter
            Item {
                width: 18
                height: icon.height
                anchors.verticalCenter: parent.verticalCenter
                Symbol {
                    id: icon
                    anchors.centerIn: parent
                    name: control.row.symbol
                    size: 13.5
                    color: control.active ? control.theme.ink : control.theme.ink2
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.row.title
                textFormat: Text.PlainText
                font: F.ui(15, control.active ? 500 : 400)
                color: control.theme.ink
            }
        }
        SmoothRect {
            objectName: "sidebar.pill"
            visible: control.row.pill !== ""
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            height: 18
            width: Math.max(20, pillText.implicitWidth) + 6
            capsule: true
            fill: control.theme.brass2
            Text {
                id: pillText
                anchors.centerIn: parent
                text: control.row.pill
                textFormat: Text.PlainText
                font: F.ui(11, 700)
                color: control.theme.btnInk
            }
        }
        Text {
            objectName: "sidebar.badge"
            visible: control.row.badge !== ""
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: control.row.badge
            textFormat: Text.PlainText
            font: F.ui(11.5, control.row.brassBadge ? 600 : 400)
            color: control.row.brassBadge ? control.theme.brass : control.theme.ink3
        }
    }
}
