import QtQuick
import Quellon.Design
import Quellon.Pages

// The Account page: a sign-in card while signed out; signed in, the profile,
// its notices and the e-mail consent card.
Item {
    id: root
    property var bridge
    property Theme theme: Themes.fallback
    readonly property var v: logic.view

    implicitWidth: 1000
    implicitHeight: page.implicitHeight

    AccountModel {
        id: logic
        bridge: root.bridge
    }

    Column {
        id: page
        width: root.width
        spacing: 24

        PageHeader {
            theme: root.theme
            width: page.width
            title: "Account"
            subtitle: root.v.subtitle || ""
            Row {
                visible: root.v.signedIn === true
                spacing: 10
                QLButton {
                    id: refresh
                    objectName: "account.refresh"
                    theme: root.theme
                    kind: "ghost"
                    text: "Refresh"
                    enabled: root.v.refreshEnabled === true
                    leftPadding: look.padding + 18
                    onClicked: logic.refresh()
                    Symbol {
                        x: refresh.look.padding
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.clockwise"
                        size: 11.5
                        weight: "semibold"
                        color: refresh.look.text
                    }
                }
                QLButton {
                    objectName: "account.signOut"
                    theme: root.theme
                    kind: "quiet"
                    text: "Sign out"
                    onClicked: logic.signOut()
                }
            }
        }

        // Signed in: the profile.
        Card {
            objectName: "account.profile"
            theme: root.theme
            visible: root.v.signedIn === true
            width: page.width
            height: 52 + 44
            SmoothRect {
                id: avatar
                objectName: "account.avatar"
                x: 22
                anchors.verticalCenter: parent.verticalCenter
                width: 52
                height: 52
                capsule: true
                fill: root.theme.brass2
                fill2: root.theme.brass
                gradientStart: Qt.point(0, 0)
                gradientEnd: Qt.point(0, 1)
                Text {
                    anchors.centerIn: parent
                    text: root.v.avatarLetter || ""
                    textFormat: Text.PlainText
                    font: F.display(26, 600)
                    color: root.theme.btnInk
                }
            }
            Column {
                id: who
                x: avatar.x + avatar.width + 16
                // Clear of the card's padding and the spinner's place.
                width: parent.width - x - 16 - 16 - 22
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    objectName: "account.name"
                    width: Math.min(implicitWidth, who.width)
                    clip: true
                    text: root.v.name || ""
                    textFormat: Text.PlainText
                    font: F.display(28, 500)
                    color: root.theme.ink
                }
                Text {
                    objectName: "account.email"
                    width: Math.min(implicitWidth, who.width)
                    clip: true
                    text: root.v.email || ""
                    textFormat: Text.PlainText
                    font: F.ui(13.5)
                    color: root.theme.ink2
                }
            }
            BusySpinner {
                objectName: "account.loading"
                anchors.right: parent.right
                anchors.rightMargin: 22
                anchors.verticalCenter: parent.verticalCenter
                theme: root.theme
                visible: root.v.loading === true
            }
        }

        Notice {
            objectName: "account.profileError"
            theme: root.theme
            width: page.width
            visible: root.v.signedIn === true && root.v.profileError !== undefined
            tone: "bad"
            text: root.v.profileError || ""
        }

        Notice {
            objectName: "account.confirmNotice"
            theme: root.theme
            width: page.width
            visible: root.v.signedIn === true && root.v.confirmNotice !== undefined
            tone: "warn"
            text: root.v.confirmNotice || ""
        }

        Loader {
            objectName: "account.marketing"
            active: root.v.signedIn === true
            visible: active
            width: page.width
            sourceComponent: MarketingConsentCard {
                theme: root.theme
                bridge: root.bridge
            }
        }

        // Signed out: how signing in works.
        Card {
            objectName: "account.signedOut"
            theme: root.theme
            visible: root.v.signedIn === false
            width: page.width
            height: intro.implicitHeight + 60
            Column {
                id: intro
                x: 30
                y: 30
                width: Math.min(520, parent.width - 60 - key.width - 30 - 28)
                spacing: 12
                Eyebrow {
                    theme: root.theme
                    text: "Quellon account"
                }
                Text {
                    text: "Sign in with a code"
                    textFormat: Text.PlainText
                    font: F.display(36, 500)
                    color: root.theme.ink
                }
                Text {
                    objectName: "account.explanation"
                    width: intro.width
                    text: root.v.explanation || ""
                    textFormat: Text.PlainText
                    font: F.ui(14.5)
                    color: root.theme.ink2
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Math.ceil(fontInfo.pixelSize * 1.3) + 3
                }
                Item {
                    width: 1
                    height: buttons.height + 6 - intro.spacing + intro.spacing
                    Row {
                        id: buttons
                        y: 6
                        spacing: 10
                        QLButton {
                            objectName: "account.signIn"
                            theme: root.theme
                            kind: "primary"
                            large: true
                            text: "Sign in"
                            onClicked: logic.signIn()
                        }
                        QLButton {
                            objectName: "account.create"
                            theme: root.theme
                            kind: "ghost"
                            large: true
                            text: "Create free account"
                            onClicked: logic.createAccount()
                        }
                    }
                }
            }
            Symbol {
                id: key
                anchors.right: parent.right
                anchors.rightMargin: 30 + 30
                anchors.verticalCenter: parent.verticalCenter
                name: "person.badge.key"
                size: 54
                weight: "ultralight"
                color: root.theme.brass
            }
        }
    }
}
