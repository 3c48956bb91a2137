import QtQuick
import Quellon.Design
import Quellon.Shell

// The card at the sidebar's foot: who is signed in, or this computer.
PlainButton {
    id: control
    property var chrome
    implicitHeight: 54
    text: chrome ? chrome.accountName : ""
    Accessible.name: "Account"
    onClicked: chrome.go("account")

    background: SmoothRect {
        radius: 10
        fill: Qt.rgba(control.theme.surface.r, control.theme.surface.g, control.theme.surface.b,
                      control.theme.dark ? 0.6 : 1)
        stroke: control.theme.line
        strokeWidth: 1
    }
    contentItem: Item {
        SmoothRect {
            id: avatar
            x: 11
            width: 32
            height: 32
            anchors.verticalCenter: parent.verticalCenter
            capsule: true
            fill: control.theme.brass2
            fill2: control.theme.brass
            gradientStart: Qt.point(0.5, 0)
            gradientEnd: Qt.point(0.5, 1)
            Symbol {
                anchors.centerIn: parent
                name: "laptopcomputer"
                size: 12
                weight: "semibold"
                color: control.theme.btnInk
            }
        }
        Column {
            anchors.left: avatar.right
            anchors.leftMargin: 11
            anchors.right: parent.right
            anchors.rightMargin: 11
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "sidebar.accountName"
                width: parent.width
                text: control.chrome ? control.chrome.accountName : ""
                textFormat: Text.PlainText
                font: F.ui(13.5, 600)
                color: control.theme.ink
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Row {
                spacing: 5
                width: parent.width
                Dot {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 6
                    color: control.chrome && control.chrome.signedIn ? control.theme.ok : control.theme.warn
                }
                Text {
                    objectName: "sidebar.accountStatus"
                    width: parent.width - 11
                    text: control.chrome ? control.chrome.accountStatus : ""
                    textFormat: Text.PlainText
                    font: F.ui(12)
                    color: control.theme.ink2
                    elide: Text.ElideRight
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: Math.floor(F.pixelSize(12) * 0.85)
                }
            }
        }
    }
}
