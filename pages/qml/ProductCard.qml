import QtQuick
import Quellon.Design
import Quellon.Pages

// The tile of one product: art, name, kind, tagline and a footer with the
// one action that fits. A click anywhere but the button opens the product.
PlainButton {
    id: root
    property var bridge
    property var theme: Themes.fallback
    // The card's row (CatalogueCards.row).
    property var card: ({})

    objectName: "card." + (card.id || "")
    implicitHeight: art.height + 13 + title.height + 3 + tagline.height + 10 + 30
    hoverEnabled: true
    text: card.name || ""
    // The second click of a double click on the button lands on the card once
    // the button has given way to the job's progress: it is not a click on the card.
    property double buttonPressedAt: -1e9
    onClicked: {
        if (Date.now() - buttonPressedAt < Qt.styleHints.mouseDoubleClickInterval) return
        actions.open(card.id)
    }

    CatalogueCards { id: actions; bridge: root.bridge }

    Item {
        id: art
        width: root.width
        height: root.width * 397 / 620
        SmoothShadow {
            anchors.fill: parent
            anchors.margins: -extent
            radius: 9
            color: Qt.rgba(0, 0, 0, root.hovered ? 0.35 : 0.18)
            blur: root.hovered ? 14 : 8
            offsetY: root.hovered ? 8 : 4
            Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: Design.easeOut } }
            Behavior on blur { NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: Design.easeOut } }
            Behavior on offsetY { NumberAnimation { duration: 150; easing.type: Easing.Bezier; easing.bezierCurve: Design.easeOut } }
        }
        ProductArt {
            anchors.fill: parent
            theme: root.theme
            radius: 9
            name: root.card.name || ""
            category: root.card.category || ""
            cardArt: root.card.cardArt || ""
            heroArt: root.card.heroArt || ""
        }
        Item {
            objectName: "card.badge"
            visible: !!root.card.badge
            x: 10
            y: 10
            width: badgeText.implicitWidth + 16
            height: badgeText.implicitHeight + 8
            SmoothRect { anchors.fill: parent; radius: 5; fill: Qt.rgba(0, 0, 0, 0.62) }
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: "UPDATE"
                textFormat: Text.PlainText
                font: F.ui(11, 700, 1)
                color: Design.hex(0xE9C98A)
            }
        }
    }

    Row {
        id: title
        y: art.height + 13
        width: root.width
        spacing: 8
        Text {
            id: nameText
            objectName: "productCard.name"
            width: Math.min(implicitWidth, root.width - kindText.implicitWidth - marks.implicitWidth - 8 - 4 - 8)
            text: root.card.name || ""
            textFormat: Text.PlainText
            font: F.display(25, 500)
            color: root.theme.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            id: kindText
            anchors.baseline: nameText.baseline
            text: root.card.kind || ""
            textFormat: Text.PlainText
            font: F.ui(10.5, 500, 1.6)
            color: root.theme.ink3
        }
    }
    PlatformMarks {
        id: marks
        theme: root.theme
        x: root.width - width
        y: title.y + nameText.baselineOffset - height + 1
    }

    Text {
        id: tagline
        objectName: "productCard.tagline"
        y: title.y + title.height + 3
        width: root.width
        height: Math.ceil(lineMetrics.lineSpacing) * 2 + 2
        text: root.card.tagline || ""
        textFormat: Text.PlainText
        font: F.ui(13.5)
        color: root.theme.ink2
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        FontMetrics { id: lineMetrics; font: tagline.font }
    }

    Row {
        id: footer
        objectName: "card.footer"
        y: tagline.y + tagline.height + 10
        width: root.width
        height: 30
        spacing: 7
        readonly property string kind: root.card.footer || "offer"
        Dot {
            anchors.verticalCenter: parent.verticalCenter
            visible: footer.kind === "update" || footer.kind === "installed"
            size: 6
            color: root.theme.color(root.card.dot || "ok")
        }
        Text {
            id: footText
            objectName: "productCard.footText"
            anchors.verticalCenter: parent.verticalCenter
            // Clear of what stands at the footer's end.
            width: Math.min(implicitWidth, root.width - x - (footer.kind === "job" ? 7 + 90 : 0)
                            - (cardButton.visible ? cardButton.width + 7 : 0) - (comingSoon.visible ? comingSoon.width + 7 : 0))
            clip: true
            text: root.card.text || ""
            textFormat: Text.PlainText
            font: footer.kind === "offer" ? F.ui(13, 600) : F.ui(12.5)
            color: root.theme.color(root.card.textColor || "ink")
        }
        ProgressLine {
            anchors.verticalCenter: parent.verticalCenter
            visible: footer.kind === "job"
            theme: root.theme
            width: 90
            value: root.card.progress || 0
        }
    }
    // Under the button: a press on it while it is disabled (say, the second
    // click of a double click on "Get") stops here instead of opening the page.
    MouseArea {
        x: cardButton.x
        y: cardButton.y
        width: cardButton.width
        height: cardButton.height
        visible: cardButton.visible
    }
    QLButton {
        id: cardButton
        objectName: "card.button"
        anchors.verticalCenter: footer.verticalCenter
        x: root.width - width
        visible: (root.card.button || "").length > 0
        theme: root.theme
        kind: root.card.buttonKind || "ghost"
        text: root.card.button || ""
        enabled: !!root.card.buttonEnabled
        onClicked: {
            root.buttonPressedAt = Date.now()
            actions.press(root.card.id)
        }
    }
    Text {
        id: comingSoon
        anchors.verticalCenter: footer.verticalCenter
        x: root.width - width
        visible: !!root.card.comingSoon
        text: "Coming soon"
        textFormat: Text.PlainText
        font: F.ui(12)
        color: root.theme.ink3
    }
}
