import QtQuick
import QtQuick.Templates as T
import Quellon.Design
import Quellon.Pages

// One job: product, kind, formats and scope; its live phase and progress
// or its outcome; cancel while it runs, "Try again" after it failed or was
// cancelled. Compact in the downloads panel, full size on the Downloads page.
Item {
    id: root
    property var bridge
    property Theme theme: Themes.fallback
    property string jobId
    property bool compact: false
    readonly property alias logic: logic
    implicitWidth: 360
    implicitHeight: content.height + 2 * vpad

    readonly property real hpad: compact ? 16 : 20
    readonly property real vpad: compact ? 11 : 16

    // Plain buttons: no border, background or pressed tint; Space and Return press them.
    component RowButton: T.AbstractButton {
        id: button
        property Theme theme: Themes.fallback
        property string tip
        signal activated()
        focusPolicy: Qt.StrongFocus
        padding: 0
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: tip !== "" ? tip : text
        onClicked: activated()
        Keys.onReturnPressed: (event) => { button.activated(); event.accepted = true }
        Keys.onEnterPressed: (event) => { button.activated(); event.accepted = true }
        FocusRing {
            theme: button.theme
            controlRadius: 5
        }
        // Above the button: below it the tip would cover the phase line and its percentage.
        Tip {
            objectName: "jobRow.tip"
            theme: button.theme
            text: button.tip
            y: -implicitHeight - 6
            visible: button.tip !== "" && button.hovered
        }
    }
    component TextLink: RowButton {
        id: link
        property string label
        text: label
        contentItem: Text {
            text: link.label
            textFormat: Text.PlainText
            font: F.ui(12.5, 500)
            color: link.theme.brass
        }
    }
    component SymbolButton: RowButton {
        id: symbolButton
        property string symbol
        property real size: 13
        implicitWidth: glyph.width
        implicitHeight: glyph.height
        contentItem: Item {
            Symbol {
                id: glyph
                name: symbolButton.symbol
                size: symbolButton.size
                color: symbolButton.theme.ink3
            }
        }
    }

    JobRowModel {
        id: logic
        bridge: root.bridge
        jobId: root.jobId
    }

    Row {
        id: content
        x: root.hpad
        y: root.vpad
        width: root.width - 2 * root.hpad
        spacing: 12

        ProductArt {
            id: art
            objectName: "jobRow.art"
            visible: logic.hasArt
            theme: root.theme
            width: root.compact ? 54 : 84
            height: root.compact ? 35 : 54
            radius: 6
            name: logic.productName
            category: logic.category
            cardArt: logic.cardArt
        }

        Column {
            id: text
            width: content.width - (art.visible ? art.width + content.spacing : 0)
            spacing: 5

            // The detail follows the title on its line when both fit beside the
            // buttons; otherwise it takes the line below, whole.
            Item {
                id: titleBox
                readonly property real lineWidth: width - trailing.width - 8
                readonly property bool detailBeside: title.implicitWidth + 8 + detail.implicitWidth <= lineWidth
                width: parent.width
                height: detailBeside ? Math.max(title.height, trailing.height)
                                     : Math.max(title.height, trailing.height) + 2 + detail.height
                Text {
                    id: title
                    objectName: "jobRow.title"
                    text: logic.title
                    textFormat: Text.PlainText
                    font: root.compact ? F.ui(13.5, 600) : F.display(22, 500)
                    color: root.theme.ink
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, titleBox.lineWidth)
                }
                Text {
                    id: detail
                    objectName: "jobRow.detail"
                    x: titleBox.detailBeside ? title.width + 8 : 0
                    y: titleBox.detailBeside ? title.baselineOffset - baselineOffset
                                             : Math.max(title.height, trailing.height) + 2
                    width: titleBox.detailBeside ? implicitWidth : titleBox.width
                    text: logic.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: F.ui(12)
                    color: root.theme.ink3
                }
                Row {
                    id: trailing
                    anchors.right: parent.right
                    y: (title.height - height) / 2
                    spacing: 8
                    readonly property real symbolSize: root.compact ? 13.5 : 14
                    Symbol {
                        objectName: "jobRow.done"
                        visible: logic.mark === "done"
                        anchors.verticalCenter: parent.verticalCenter
                        name: "checkmark.circle.fill"
                        size: trailing.symbolSize
                        color: root.theme.ok
                    }
                    Symbol {
                        objectName: "jobRow.failed"
                        visible: logic.mark === "failed"
                        anchors.verticalCenter: parent.verticalCenter
                        name: "exclamationmark.triangle.fill"
                        size: trailing.symbolSize
                        color: root.theme.bad
                    }
                    TextLink {
                        objectName: "jobRow.tryAgain"
                        visible: logic.showTryAgain
                        anchors.verticalCenter: parent.verticalCenter
                        theme: root.theme
                        label: "Try again"
                        onActivated: logic.retry()
                    }
                    SymbolButton {
                        objectName: "jobRow.cancel"
                        visible: logic.showCancel
                        anchors.verticalCenter: parent.verticalCenter
                        theme: root.theme
                        symbol: "xmark.circle.fill"
                        size: trailing.symbolSize
                        tip: "Cancel"
                        onActivated: logic.cancel()
                    }
                }
            }

            Text {
                objectName: "jobRow.note"
                visible: logic.finished
                width: parent.width
                text: logic.note
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: F.ui(12.5)
                color: logic.noteColor === "bad" ? root.theme.bad : root.theme.ink2
            }
            Item {
                visible: !logic.finished
                width: parent.width
                height: phase.height
                Text {
                    id: phase
                    objectName: "jobRow.phase"
                    text: logic.phaseLabel
                    textFormat: Text.PlainText
                    font: F.ui(12.5)
                    color: root.theme.ink2
                }
                Text {
                    objectName: "jobRow.percent"
                    anchors.right: parent.right
                    anchors.verticalCenter: phase.verticalCenter
                    text: logic.percent
                    textFormat: Text.PlainText
                    font: F.mono(11.5)
                    color: root.theme.ink3
                }
            }
            ProgressLine {
                objectName: "jobRow.progress"
                visible: !logic.finished
                width: parent.width
                theme: root.theme
                value: logic.progress
            }
        }
    }
}
