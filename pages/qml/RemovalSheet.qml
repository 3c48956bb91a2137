import QtQuick
import Quellon.Design
import Quellon.Pages

// The removal sheet's content: every item that would go, where and why, the
// presets choice, then Cancel (also Escape) or the confirm button. No button
// answers Return. Tab goes through the controls top to bottom. The focus
// starts on the presets choice when there is one (without a ring until Tab
// moves it), else on the sheet itself, so that neither a key pressed at once
// nor Tab, Tab, Tab reaches the confirm button.
Item {
    id: root
    objectName: "removal.sheet"
    property var bridge
    property Theme theme: Themes.fallback
    readonly property var v: logic.view
    // The sheet's own choice, fresh for every request.
    property bool presets: false
    readonly property string requestId: v.requestId || ""
    onRequestIdChanged: {
        presets = false
        Qt.callLater(() => { if (presetsBox.visible) presetsBox.forceActiveFocus() })
    }

    implicitWidth: 520
    implicitHeight: column.implicitHeight + 48
    width: 520
    focus: true
    Keys.onEscapePressed: (event) => { logic.cancel(); event.accepted = true }

    RemovalModel {
        id: logic
        bridge: root.bridge
    }

    Rectangle {
        anchors.fill: parent
        color: root.theme.surface
    }

    Column {
        id: column
        x: 24
        y: 24
        width: root.width - 48
        spacing: 16

        Row {
            spacing: 12
            ProductArt {
                anchors.verticalCenter: parent.verticalCenter
                width: 64
                height: 41
                radius: 5
                theme: root.theme
                name: root.v.product ? root.v.product.name : ""
                category: root.v.product ? root.v.product.category : ""
                cardArt: root.v.product ? root.v.product.cardArt : ""
                heroArt: root.v.product ? root.v.product.heroArt : ""
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "removal.title"
                    width: Math.min(implicitWidth, column.width - 64 - 12)
                    clip: true
                    text: root.v.title || ""
                    textFormat: Text.PlainText
                    font: F.ui(16, 600)
                    color: root.theme.ink
                }
                Text {
                    objectName: "removal.scope"
                    text: root.v.scopeLine || ""
                    textFormat: Text.PlainText
                    font: F.ui(12.5)
                    color: root.theme.ink3
                }
            }
        }

        Item {
            objectName: "removal.items"
            width: column.width
            height: items.implicitHeight
            SmoothRect {
                anchors.fill: parent
                radius: 8
                fill: root.theme.sunken
            }
            Column {
                id: items
                width: parent.width
                Repeater {
                    model: root.v.items || []
                    delegate: Column {
                        id: item
                        required property var modelData
                        required property int index
                        width: items.width
                        Rectangle {
                            objectName: "removal.rule"
                            visible: item.index > 0
                            width: parent.width
                            height: 1
                            color: root.theme.line
                        }
                        Item {
                            width: parent.width
                            height: Math.max(badge.height, texts.implicitHeight) + 20
                            FormatBadge {
                                id: badge
                                x: 10
                                anchors.verticalCenter: parent.verticalCenter
                                theme: root.theme
                                text: item.modelData.badge
                            }
                            Column {
                                id: texts
                                x: badge.x + badge.width + 10
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - x - 10
                                spacing: 2
                                Text {
                                    objectName: "removal.path"
                                    width: parent.width
                                    text: item.modelData.path
                                    textFormat: Text.PlainText
                                    font: F.mono(11.5)
                                    color: root.theme.ink
                                    elide: Text.ElideMiddle
                                }
                                Text {
                                    text: item.modelData.why
                                    textFormat: Text.PlainText
                                    font: F.ui(11.5)
                                    color: root.theme.ink3
                                }
                            }
                        }
                    }
                }
                Text {
                    objectName: "removal.empty"
                    visible: (root.v.emptyText || "").length > 0
                    padding: 10
                    width: items.width
                    text: root.v.emptyText || ""
                    textFormat: Text.PlainText
                    font: F.ui(12.5)
                    color: root.theme.ink3
                    wrapMode: Text.Wrap
                }
            }
        }

        QLCheck {
            id: presetsBox
            objectName: "removal.presets"
            visible: root.v.presetsChoice === true
            theme: root.theme
            width: column.width
            checkable: false
            checked: root.presets
            text: root.v.presetsLabel || ""
            onClicked: root.presets = !root.presets
            indicatorY: Math.max(0, (presetsTitle.implicitHeight / Math.max(1, presetsTitle.lineCount) - 16) / 2)
            contentItem: Column {
                leftPadding: presetsBox.indicator.width + presetsBox.spacing
                spacing: 2
                Text {
                    id: presetsTitle
                    width: presetsBox.width - parent.leftPadding
                    wrapMode: Text.Wrap
                    text: presetsBox.text
                    textFormat: Text.PlainText
                    font: F.ui(13.5)
                    color: root.theme.ink
                }
                Text {
                    width: presetsBox.width - parent.leftPadding
                    wrapMode: Text.Wrap
                    text: root.v.presetsNote || ""
                    textFormat: Text.PlainText
                    font: F.ui(12)
                    color: root.theme.ink3
                }
            }
        }
        Text {
            objectName: "removal.noPresets"
            visible: root.v.presetsChoice === false
            text: root.v.noPresets || ""
            textFormat: Text.PlainText
            font: F.ui(12.5)
            color: root.theme.ink3
        }

        Item {
            width: column.width
            height: confirm.height
            Row {
                anchors.right: parent.right
                spacing: 8
                QLButton {
                    objectName: "removal.cancel"
                    theme: root.theme
                    kind: "quiet"
                    text: "Cancel"
                    onClicked: logic.cancel()
                }
                QLButton {
                    id: confirm
                    objectName: "removal.confirm"
                    theme: root.theme
                    kind: "danger"
                    text: root.v.confirm || ""
                    onClicked: logic.confirm(root.requestId, root.presets)
                }
            }
        }
    }
}
