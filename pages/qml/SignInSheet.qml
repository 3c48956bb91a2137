import QtQuick
import Quellon.Design
import Quellon.Pages

// The sign-in sheet's content: the device code and what to do with it, in
// every state of the sign-in. Escape and "Cancel" end the sign-in; Space and
// Return press only the button that has the focus.
Item {
    id: root
    objectName: "signIn.sheet"
    property var bridge
    property Theme theme: Themes.fallback
    readonly property var v: logic.view

    implicitWidth: 460
    implicitHeight: column.implicitHeight + 52
    width: 460
    focus: true
    Keys.onEscapePressed: (event) => { logic.cancel(); event.accepted = true }

    SignInModel {
        id: logic
        bridge: root.bridge
    }

    Rectangle {
        anchors.fill: parent
        color: root.theme.surface
    }

    Column {
        id: column
        x: 26
        y: 26
        width: root.width - 52
        spacing: 18

        Row {
            spacing: 8
            ArtImage {
                id: mark
                anchors.verticalCenter: parent.verticalCenter
                path: Art.mark
                visible: loaded
                height: 18
                width: loaded && aspect > 0 ? 18 * aspect : 0
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Sign in to Quellon"
                textFormat: Text.PlainText
                font: F.ui(16, 600)
                color: root.theme.ink
            }
        }

        // Asking for a code (also before the first request).
        Row {
            objectName: "signIn.asking"
            visible: root.v.panel === "asking"
            height: 120
            spacing: 10
            BusySpinner {
                anchors.verticalCenter: parent.verticalCenter
                theme: root.theme
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Asking Quellon for a code\u2026"
                textFormat: Text.PlainText
                font: F.ui(14)
                color: root.theme.ink2
            }
        }

        // A code was issued.
        Notice {
            objectName: "signIn.creating"
            theme: root.theme
            width: column.width
            visible: root.v.panel === "waiting" && root.v.creatingNotice !== undefined
            tone: "warn"
            text: root.v.creatingNotice || ""
        }
        Text {
            objectName: "signIn.lead"
            visible: root.v.panel === "waiting"
            width: column.width
            text: root.v.lead || ""
            textFormat: Text.PlainText
            font: F.ui(14)
            color: root.theme.ink2
            wrapMode: Text.Wrap
        }
        Item {
            objectName: "signIn.codeBox"
            visible: root.v.panel === "waiting"
            width: column.width
            height: code.implicitHeight + 32
            SmoothRect {
                anchors.fill: parent
                radius: 10
                fill: root.theme.sunken
                stroke: root.theme.brassLine
                strokeWidth: 1
            }
            TextEdit {
                id: code
                objectName: "signIn.code"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 32)
                clip: true
                readOnly: true
                selectByMouse: true
                text: root.v.code || ""
                textFormat: TextEdit.PlainText
                font: F.mono(34, 600, 4)
                color: root.theme.ink
                selectionColor: root.theme.brassSoft
                selectedTextColor: root.theme.ink
            }
        }
        Item {
            visible: root.v.panel === "waiting"
            width: column.width
            height: waitingText.implicitHeight
            Row {
                spacing: 8
                BusySpinner {
                    anchors.verticalCenter: parent.verticalCenter
                    theme: root.theme
                }
                Text {
                    id: waitingText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Waiting for you to approve\u2026"
                    textFormat: Text.PlainText
                    font: F.ui(13)
                    color: root.theme.ink2
                }
            }
            Text {
                objectName: "signIn.expires"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: root.v.expires || ""
                textFormat: Text.PlainText
                font: F.ui(12)
                color: root.theme.ink3
            }
        }
        Row {
            visible: root.v.panel === "waiting"
            spacing: 8
            QLButton {
                objectName: "signIn.open"
                theme: root.theme
                kind: root.v.open ? root.v.open.kind : "ghost"
                text: root.v.open ? root.v.open.text : ""
                onClicked: logic.openPage()
            }
            QLButton {
                objectName: "signIn.createAccount"
                visible: root.v.createShown === true
                theme: root.theme
                kind: "quiet"
                text: "Create free account"
                onClicked: logic.createAccount()
            }
            QLButton {
                objectName: "signIn.copy"
                theme: root.theme
                kind: "quiet"
                text: "Copy code"
                onClicked: logic.copyCode()
            }
        }

        // The sign-in failed.
        Notice {
            objectName: "signIn.failure"
            theme: root.theme
            width: column.width
            visible: root.v.panel === "failed"
            tone: "bad"
            text: root.v.failure || ""
        }
        QLButton {
            objectName: "signIn.tryAgain"
            visible: root.v.panel === "failed"
            theme: root.theme
            kind: "primary"
            text: "Try again"
            onClicked: logic.tryAgain()
        }

        Item {
            width: column.width
            height: cancel.height
            QLButton {
                id: cancel
                objectName: "signIn.cancel"
                anchors.right: parent.right
                theme: root.theme
                kind: "quiet"
                text: "Cancel"
                onClicked: logic.cancel()
            }
        }
    }
}
