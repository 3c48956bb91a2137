import QtQuick
import QtQuick.Templates as T
import Quellon.Design
import Quellon.Pages

// One product: hero art, header column with status line and actions, side
// panel, tab bar, the selected tab's content and the formats card.
Item {
    id: root
    property var bridge
    property var theme: Themes.fallback
    property string productId
    implicitHeight: column.height

    PageScroll { followFocus: true }

    ProductPageModel { id: page; bridge: root.bridge; productId: root.productId }
    readonly property var info: page.page

    Column {
        id: column
        width: root.width
        spacing: 30
        visible: page.found

        Row {
            id: topRow
            width: parent.width
            spacing: 30
            // The header column keeps a readable width: below it the art gives way
            // (kept at its aspect ratio), down to a floor.
            readonly property real artWidth: Math.max(200, Math.min(400, width - 290 - 60 - 320))
            Item {
                objectName: "product.art"
                width: topRow.artWidth
                height: width / 1.5625
                SmoothShadow {
                    anchors.fill: parent
                    anchors.margins: -extent
                    radius: 10
                    color: Qt.rgba(0, 0, 0, root.theme.dark ? 0.5 : 0.18)
                    blur: 16
                    offsetY: 8
                }
                ProductArt {
                    anchors.fill: parent
                    theme: root.theme
                    hero: true
                    radius: 10
                    name: root.info.name || ""
                    category: root.info.category || ""
                    cardArt: root.info.cardArt || ""
                    heroArt: root.info.heroArt || ""
                }
            }
            Column {
                id: header
                objectName: "product.header"
                width: parent.width - topRow.artWidth - 290 - 60
                spacing: 14
                Eyebrow { objectName: "product.eyebrow"; width: parent.width; theme: root.theme; text: root.info.eyebrow || "" }
                Text {
                    objectName: "product.name"
                    width: parent.width
                    text: root.info.name || ""
                    textFormat: Text.PlainText
                    font: F.display(58, 500)
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: F.pixelSize(58 * 0.7)
                    color: root.theme.ink
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "product.tagline"
                    visible: text.length > 0
                    width: parent.width
                    text: root.info.tagline || ""
                    textFormat: Text.PlainText
                    font: F.ui(18)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: F.pixelSize(18) * 1.25 + 3
                    color: root.theme.ink
                    wrapMode: Text.Wrap
                }
                Row {
                    objectName: "product.status"
                    spacing: 7
                    Dot { anchors.verticalCenter: parent.verticalCenter; size: 6; color: root.theme.color(root.info.statusDot || "ink3") }
                    Text {
                        objectName: "product.statusText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, header.width - 6 - 7 - (cancel.visible ? cancel.width + 7 : 0))
                        wrapMode: Text.Wrap
                        clip: true
                        text: root.info.statusText || ""
                        textFormat: Text.PlainText
                        font: F.ui(13.5)
                        color: root.theme.color(root.info.statusColor || "ink2")
                    }
                    PlainButton {
                        id: cancel
                        objectName: "product.cancel"
                        visible: !!root.info.cancel
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Cancel"
                        implicitWidth: cancelText.implicitWidth + 4
                        implicitHeight: cancelText.implicitHeight
                        onClicked: page.act("cancel")
                        Text { id: cancelText; x: 4; text: "Cancel"; textFormat: Text.PlainText; font: F.ui(13, 500); color: root.theme.brass }
                    }
                }
                // A row that does not fit wraps.
                Flow {
                    objectName: "product.actions"
                    width: header.width
                    topPadding: 4
                    spacing: 10
                    QLButton {
                        objectName: "product.main"
                        visible: !!root.info.main
                        theme: root.theme
                        kind: "primary"
                        large: true
                        text: root.info.main ? root.info.main.label : ""
                        enabled: root.info.main ? root.info.main.enabled : false
                        onClicked: page.act(root.info.main.action)
                    }
                    QLButton {
                        id: openButton
                        objectName: "product.open"
                        visible: !!root.info.open
                        theme: root.theme
                        kind: "ghost"
                        large: true
                        text: "Open"
                        leftPadding: look.padding + 12 + 7
                        onClicked: page.act("open")
                        Symbol { anchors.verticalCenter: parent.verticalCenter; x: openButton.look.padding; name: "play.fill"; size: 10; color: openButton.look.text }
                    }
                    QLButton {
                        id: moreButton
                        objectName: "product.more"
                        visible: !!root.info.more
                        theme: root.theme
                        kind: "ghost"
                        large: true
                        text: "More"
                        onClicked: moreMenu.open()
                        T.Menu {
                            id: moreMenu
                            objectName: "product.moreMenu"
                            y: moreButton.height + 4
                            // Kept inside the window.
                            margins: 8
                            padding: 4
                            implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
                            implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)
                            background: Card { theme: root.theme; radius: 9; implicitWidth: 220 }
                            contentItem: ListView {
                                implicitHeight: contentHeight
                                implicitWidth: 220
                                model: moreMenu.contentModel
                                interactive: false
                            }
                            Repeater {
                                model: page.menu
                                MenuEntry {
                                    id: entry
                                    required property var row
                                    objectName: "product.menuEntry"
                                    readonly property real rule: row.divided ? 9 : 0
                                    theme: root.theme
                                    width: 220
                                    implicitHeight: 28 + rule
                                    topPadding: rule
                                    topInset: rule
                                    text: row.label
                                    enabled: row.enabled
                                    onTriggered: page.act(row.action)
                                    Rectangle {
                                        visible: entry.rule > 0
                                        x: 8
                                        y: 4
                                        width: parent.width - 16
                                        height: 1
                                        color: root.theme.line
                                    }
                                }
                            }
                        }
                    }
                    QLButton {
                        objectName: "product.uninstall"
                        visible: !!root.info.uninstall
                        theme: root.theme
                        kind: "danger"
                        large: true
                        text: "Uninstall"
                        enabled: root.info.uninstall ? root.info.uninstall.enabled : false
                        onClicked: page.act("uninstall")
                    }
                }
                Row {
                    spacing: 8
                    PlatformMarks { anchors.verticalCenter: parent.verticalCenter; theme: root.theme }
                    Text {
                        visible: text.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, header.width - x)
                        wrapMode: Text.Wrap
                        text: root.info.platformText || ""
                        textFormat: Text.PlainText
                        font: F.ui(13)
                        color: root.theme.ink3
                    }
                }
            }
            ProductSide { objectName: "product.side"; width: 290; theme: root.theme; page: page }
        }

        Item {
            objectName: "product.tabs"
            width: parent.width
            height: tabRow.height + 1
            Row {
                id: tabRow
                spacing: 26
                Repeater {
                    model: page.tabs
                    PlainButton {
                        id: tab
                        required property var modelData
                        text: modelData.title
                        implicitWidth: tabLabel.width
                        implicitHeight: tabLabel.height + 10 + 2
                        onClicked: page.tab = modelData.title
                        Row {
                            id: tabLabel
                            spacing: 6
                            Text {
                                text: tab.modelData.title
                                textFormat: Text.PlainText
                                font: F.ui(14.5, tab.modelData.selected ? 600 : 400)
                                color: tab.modelData.selected ? root.theme.ink : root.theme.ink2
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: tab.modelData.count !== undefined
                                text: tab.modelData.count !== undefined ? String(tab.modelData.count) : ""
                                textFormat: Text.PlainText
                                font: F.ui(13)
                                color: root.theme.ink3
                            }
                        }
                        Rectangle {
                            y: parent.height - 2
                            width: parent.width
                            height: 2
                            color: tab.modelData.selected ? root.theme.ink : "transparent"
                        }
                    }
                }
            }
            Rectangle { y: parent.height - 1; width: parent.width; height: 1; color: root.theme.line }
        }

        Row {
            width: parent.width
            spacing: 24
            ProductTabContent {
                width: parent.width - 420 - 24
                theme: root.theme
                body: page.body
            }
            ProductFormats {
                width: 420
                theme: root.theme
                page: page
            }
        }
    }
}
