import QtQuick
import Quellon.Design
import Quellon.Pages

// The Support page: save or send the diagnostics report, what it is about,
// and two features still to come.
Item {
    id: root
    property var bridge
    property Theme theme: Themes.fallback
    readonly property var v: logic.view

    implicitWidth: 1000
    implicitHeight: page.implicitHeight

    SupportModel {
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
            title: "Support"
            subtitle: "Manuals, help and a way to reach Quellon with everything we need to help."
        }

        Card {
            objectName: "support.report"
            theme: root.theme
            width: page.width
            height: Math.max(48, reportTexts.implicitHeight, buttons.implicitHeight) + 44
            SmoothRect {
                id: tile
                x: 22
                anchors.verticalCenter: parent.verticalCenter
                width: 48
                height: 48
                radius: 12
                fill: root.theme.brassSoft
                Symbol {
                    anchors.centerIn: parent
                    name: "stethoscope"
                    size: 20
                    color: root.theme.brass
                }
            }
            Column {
                id: reportTexts
                x: tile.x + tile.width + 18
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x - buttons.width - 22 - 18
                spacing: 4
                Text {
                    text: "Diagnostics report"
                    textFormat: Text.PlainText
                    font: F.ui(16, 600)
                    color: root.theme.ink
                }
                Text {
                    width: parent.width
                    text: "Everything Quellon needs to help: this Mac, the plugins found and the Center's recent log."
                    textFormat: Text.PlainText
                    font: F.ui(13.5)
                    color: root.theme.ink2
                    wrapMode: Text.Wrap
                }
            }
            Column {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 22
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                QLButton {
                    objectName: "support.save"
                    anchors.horizontalCenter: parent.horizontalCenter
                    theme: root.theme
                    kind: "primary"
                    text: "Save report\u2026"
                    onClicked: logic.saveReport()
                }
                QLButton {
                    objectName: "support.send"
                    anchors.horizontalCenter: parent.horizontalCenter
                    theme: root.theme
                    kind: "ghost"
                    text: "Send to Quellon"
                    onClicked: logic.sendReport()
                }
            }
        }

        Card {
            objectName: "support.summary"
            theme: root.theme
            width: page.width
            height: summary.implicitHeight + 44
            Column {
                id: summary
                x: 22
                y: 22
                width: parent.width - 44
                spacing: 12
                Item {
                    width: summary.width
                    height: thisMac.implicitHeight
                    Text {
                        id: thisMac
                        text: "This Mac"
                        textFormat: Text.PlainText
                        font: F.ui(15, 600)
                        color: root.theme.ink
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: "A summary of the report. Nothing is sent unless you choose to."
                        textFormat: Text.PlainText
                        font: F.ui(12.5)
                        color: root.theme.ink3
                    }
                }
                Repeater {
                    model: root.v.rows || []
                    delegate: Row {
                        required property var modelData
                        spacing: 8
                        Text {
                            id: label
                            width: 130
                            text: modelData.label
                            textFormat: Text.PlainText
                            font: F.ui(13)
                            color: root.theme.ink3
                        }
                        TextEdit {
                            objectName: "support.value"
                            anchors.baseline: label.baseline
                            width: summary.width - 138
                            readOnly: true
                            selectByMouse: true
                            text: modelData.value
                            textFormat: TextEdit.PlainText
                            font: F.mono(12.5)
                            color: root.theme.ink2
                            selectionColor: root.theme.brassSoft
                            selectedTextColor: root.theme.ink
                            wrapMode: TextEdit.Wrap
                        }
                    }
                }
            }
        }

        ComingSoon {
            theme: root.theme
            width: page.width
            icon: "text.bubble"
            title: "Support tickets"
            text: "Write to Quellon from here and follow the answer. Until then, email support and attach the saved report."
        }
        ComingSoon {
            theme: root.theme
            width: page.width
            icon: "doc.richtext"
            title: "Manuals"
            text: "Each plugin's manual as a PDF, opened from its page."
        }
    }
}
