import QtQuick
import Quellon.Design
import Quellon.Pages

// The e-mail consent card: the exact sentence as the checkbox's label, the
// preference's pill, and what went wrong. The tick is always the model's.
Card {
    id: root
    property var bridge
    readonly property var v: logic.view

    implicitWidth: 600
    implicitHeight: column.implicitHeight + 40

    MarketingModel {
        id: logic
        bridge: root.bridge
    }

    Column {
        id: column
        x: 20
        y: 20
        width: root.width - 40
        spacing: 12

        Item {
            width: column.width
            height: Math.max(title.implicitHeight, 20)
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "envelope"
                    size: 14
                    color: root.theme.brass
                }
                Text {
                    id: title
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Offers and news by email"
                    textFormat: Text.PlainText
                    font: F.ui(15, 600)
                    color: root.theme.ink
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                BusySpinner {
                    objectName: "marketing.busy"
                    anchors.verticalCenter: parent.verticalCenter
                    theme: root.theme
                    visible: root.v.busy === true
                }
                Pill {
                    objectName: "marketing.pill"
                    anchors.verticalCenter: parent.verticalCenter
                    theme: root.theme
                    visible: root.v.pill !== undefined
                    text: root.v.pill || ""
                    tone: root.v.tone || "plain"
                }
            }
        }

        QLCheck {
            id: box
            objectName: "marketing.check"
            theme: root.theme
            width: column.width
            checkable: false
            checked: root.v.checked === true
            enabled: root.v.enabled === true
            text: root.v.label || ""
            onClicked: logic.click()
            // The sentence wraps; it is never cut.
            contentItem: Text {
                leftPadding: box.indicator.width + box.spacing
                text: box.text
                textFormat: Text.PlainText
                font: F.ui(13.5)
                color: root.theme.ink
                wrapMode: Text.Wrap
                verticalAlignment: Text.AlignVCenter
            }
        }

        Notice {
            objectName: "marketing.pending"
            theme: root.theme
            width: column.width
            visible: root.v.pendingNotice !== undefined
            tone: "warn"
            text: root.v.pendingNotice || ""
        }

        Text {
            objectName: "marketing.since"
            visible: root.v.sinceLine !== undefined
            text: root.v.sinceLine || ""
            textFormat: Text.PlainText
            font: F.ui(12.5)
            color: root.theme.ink3
        }

        Text {
            width: column.width
            text: root.v.note || ""
            textFormat: Text.PlainText
            font: F.ui(12.5)
            color: root.theme.ink3
            wrapMode: Text.Wrap
        }

        Text {
            objectName: "marketing.notAvailable"
            visible: root.v.notAvailable === true
            text: "Not available yet."
            textFormat: Text.PlainText
            font: F.ui(12.5)
            color: root.theme.ink3
        }

        Text {
            objectName: "marketing.error"
            width: column.width
            visible: root.v.error !== undefined
            text: root.v.error || ""
            textFormat: Text.PlainText
            font: F.ui(12.5)
            color: root.theme.bad
            wrapMode: Text.Wrap
        }
    }
}
