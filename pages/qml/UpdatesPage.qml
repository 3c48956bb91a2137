import QtQuick
import Quellon.Design
import Quellon.Pages

// The Updates page: the Center's own card, the Available and Installed tabs.
Item {
    id: root
    property var bridge
    property Theme theme: Themes.fallback
    readonly property var v: logic.view

    implicitWidth: 1000
    implicitHeight: page.implicitHeight

    UpdatesModel {
        id: logic
        bridge: root.bridge
    }

    component Rule: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: root.theme.line
    }

    component TabButton: PlainButton {
        id: tab
        property string title
        property int count
        readonly property bool on: logic.tab === title
        objectName: "updates.tab." + title
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight + 12
        Accessible.role: Accessible.PageTab
        text: title
        onClicked: logic.tab = tab.title
        Row {
            id: label
            spacing: 6
            Text {
                anchors.baseline: parent.children[1].baseline
                text: tab.title
                textFormat: Text.PlainText
                font: F.ui(14.5, tab.on ? 600 : 400)
                color: tab.on ? root.theme.ink : root.theme.ink2
            }
            Text {
                text: String(tab.count)
                textFormat: Text.PlainText
                font: F.ui(13)
                color: root.theme.ink3
            }
        }
        Rectangle {
            objectName: "updates.tab.mark"
            y: label.height + 10
            width: parent.width
            height: 2
            color: tab.on ? root.theme.ink : "transparent"
        }
    }

    Column {
        id: page
        width: root.width
        spacing: 24

        PageHeader {
            theme: root.theme
            width: page.width
            title: "Updates"
            subtitle: "Updates keep your presets and settings, and install into the same places as before."
            Row {
                spacing: 10
                QLButton {
                    id: check
                    objectName: "updates.check"
                    theme: root.theme
                    kind: "ghost"
                    text: "Check for updates"
                    enabled: root.v.checking !== true
                    leftPadding: look.padding + 18
                    onClicked: logic.checkForUpdates()
                    BusySpinner {
                        theme: root.theme
                        visible: root.v.checking === true
                        x: check.look.padding
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12
                        height: 12
                    }
                    Symbol {
                        visible: root.v.checking !== true
                        x: check.look.padding
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.clockwise"
                        size: 11.5
                        weight: "semibold"
                        color: check.look.text
                    }
                }
                QLButton {
                    objectName: "updates.updateAll"
                    theme: root.theme
                    kind: "primary"
                    text: "Update all"
                    enabled: root.v.updateAllEnabled === true
                    onClicked: logic.updateAll()
                }
            }
        }

        // The Center itself.
        Item {
            objectName: "updates.center"
            width: page.width
            height: Math.max(44, centerTexts.implicitHeight) + 28
            SmoothRect {
                anchors.fill: parent
                radius: 12
                fill: Qt.rgba(root.theme.brassSoft.r, root.theme.brassSoft.g, root.theme.brassSoft.b,
                              root.theme.brassSoft.a * 0.6)
                stroke: root.theme.brassLine
                strokeWidth: 1
            }
            SmoothRect {
                id: markCircle
                x: 18
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44
                capsule: true
                fill: root.theme.glass
                stroke: root.theme.brassLine
                strokeWidth: 1
                // The mark's drawing alone: the circle is its tile here.
                ArtImage {
                    objectName: "updates.center.mark"
                    anchors.centerIn: parent
                    path: Art.mark
                    element: "glyph"
                    width: 30
                    height: loaded && aspect > 0 ? 30 / aspect : 30
                }
            }
            Column {
                id: centerTexts
                x: markCircle.x + markCircle.width + 16
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x - centerButton.width - 18 - 16
                spacing: 3
                Text {
                    objectName: "updates.center.title"
                    text: root.v.centerTitle || ""
                    textFormat: Text.PlainText
                    font: F.ui(15, 600)
                    color: root.theme.ink
                }
                Text {
                    width: parent.width
                    text: root.v.centerLine || ""
                    textFormat: Text.PlainText
                    font: F.ui(13)
                    color: root.theme.ink2
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            QLButton {
                id: centerButton
                objectName: "updates.center.button"
                anchors.right: parent.right
                anchors.rightMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                theme: root.theme
                kind: root.v.centerButton ? root.v.centerButton.kind : "quiet"
                text: root.v.centerButton ? root.v.centerButton.text : ""
                onClicked: logic.act(root.v.centerButton.action)
            }
        }

        // The tab bar.
        Column {
            width: page.width
            spacing: 0
            Item {
                width: parent.width
                height: tabs.implicitHeight
                Row {
                    id: tabs
                    spacing: 26
                    TabButton { title: "Available"; count: root.v.availableCount || 0 }
                    TabButton { title: "Installed"; count: root.v.installedCount || 0 }
                }
                Text {
                    id: status
                    objectName: "updates.status"
                    anchors.right: parent.right
                    y: 2
                    text: root.v.status || ""
                    textFormat: Text.PlainText
                    font: F.ui(12.5)
                    color: root.theme.ink3
                    HoverHandler { id: statusHover }
                    Tip {
                        theme: root.theme
                        text: root.v.statusTip || ""
                        visible: statusHover.hovered && text.length > 0
                    }
                }
            }
            Rule {}
        }

        // The list of the selected tab.
        Card {
            objectName: "updates.list"
            theme: root.theme
            visible: root.v.list !== "upToDate"
            width: page.width
            height: rows.implicitHeight
            Column {
                id: rows
                width: parent.width
                Repeater {
                    model: root.v.list === "updates" ? logic.updates : root.v.list === "installed" ? logic.installed : null
                    delegate: Column {
                        id: entry
                        required property var row
                        required property int index
                        width: rows.width
                        Rule { visible: entry.index > 0 }
                        Loader {
                            width: parent.width
                            sourceComponent: root.v.list === "updates" ? updateRow : installedRow
                            property var row: entry.row
                        }
                    }
                }
            }
        }

        Card {
            objectName: "updates.upToDate"
            theme: root.theme
            visible: root.v.list === "upToDate"
            width: page.width
            height: upToDate.implicitHeight + 52
            Row {
                id: upToDate
                x: 26
                y: 26
                spacing: 14
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark.seal"
                    size: 22
                    color: root.theme.ok
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    Text {
                        text: "Everything is up to date"
                        textFormat: Text.PlainText
                        font: F.display(26, 500)
                        color: root.theme.ink
                    }
                    Text {
                        text: root.v.upToDateText || ""
                        textFormat: Text.PlainText
                        font: F.ui(13.5)
                        color: root.theme.ink2
                    }
                }
            }
        }
    }

    Component {
        id: updateRow
        Item {
            id: u
            readonly property var row: parent.row
            objectName: "updates.row." + row.id
            implicitHeight: Math.max(77, texts.implicitHeight, side.implicitHeight) + 40
            ProductArt {
                id: art
                x: 20
                y: 20
                width: 120
                height: 77
                theme: root.theme
                radius: 6
                name: u.row.name
                category: u.row.category
                cardArt: u.row.cardArt
                heroArt: u.row.heroArt
            }
            Column {
                id: texts
                x: art.x + art.width + 20
                y: 20
                width: u.width - x - 220 - 40
                spacing: 6
                Row {
                    spacing: 10
                    Text {
                        id: name
                        width: Math.min(implicitWidth, texts.width / 2)
                        clip: true
                        text: u.row.name
                        textFormat: Text.PlainText
                        font: F.display(26, 500)
                        color: root.theme.ink
                    }
                    Repeater {
                        model: [
                            { text: u.row.installedVersion, color: root.theme.ink3, weight: 400 },
                            { text: "\u2192", color: root.theme.ink3, weight: 400 },
                            { text: u.row.latest, color: root.theme.brass, weight: 600 }
                        ]
                        delegate: Text {
                            required property var modelData
                            anchors.baseline: name.baseline
                            text: modelData.text
                            textFormat: Text.PlainText
                            font: F.mono(12.5, modelData.weight)
                            color: modelData.color
                        }
                    }
                }
                Text {
                    width: parent.width
                    text: u.row.firstNote
                    textFormat: Text.PlainText
                    font: F.ui(14.5)
                    color: root.theme.ink
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: u.row.moreNotes
                    delegate: Row {
                        required property var modelData
                        spacing: 8
                        Text {
                            text: "\u2022"
                            textFormat: Text.PlainText
                            font: F.ui(13.5)
                            color: root.theme.ink3
                        }
                        Text {
                            width: texts.width - 16
                            text: modelData
                            textFormat: Text.PlainText
                            font: F.ui(13.5)
                            color: root.theme.ink2
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
            Column {
                id: side
                anchors.right: parent.right
                anchors.rightMargin: 20
                y: 20
                width: 220
                spacing: 8
                Text {
                    anchors.right: parent.right
                    text: u.row.size
                    textFormat: Text.PlainText
                    font: F.ui(12.5)
                    color: root.theme.ink3
                }
                Item {
                    visible: u.row.state === "job"
                    anchors.right: parent.right
                    width: 200
                    height: phase.implicitHeight + 8 + 3
                    Text {
                        id: phase
                        objectName: "updates.row.phase"
                        text: u.row.phase
                        textFormat: Text.PlainText
                        font: F.ui(12.5)
                        color: root.theme.ink2
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.baseline: phase.baseline
                        text: u.row.percent
                        textFormat: Text.PlainText
                        font: F.mono(11.5)
                        color: root.theme.ink3
                    }
                    ProgressLine {
                        theme: root.theme
                        y: phase.height + 8
                        width: 200
                        value: u.row.progress
                    }
                }
                QLButton {
                    objectName: "updates.row.update"
                    visible: u.row.state === "update"
                    anchors.right: parent.right
                    theme: root.theme
                    kind: "primary"
                    text: "Update"
                    onClicked: logic.update(u.row.id)
                }
                Text {
                    visible: u.row.state === "missing"
                    anchors.right: parent.right
                    text: "Not on the download server yet"
                    textFormat: Text.PlainText
                    font: F.ui(12.5)
                    color: root.theme.ink3
                }
            }
        }
    }

    Component {
        id: installedRow
        Item {
            id: i
            readonly property var row: parent.row
            objectName: "updates.installed." + row.id
            implicitHeight: 41 + 20
            ProductArt {
                id: art
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                width: 64
                height: 41
                theme: root.theme
                radius: 5
                name: i.row.name
                category: i.row.category
                cardArt: i.row.cardArt
                heroArt: i.row.heroArt
            }
            Column {
                x: art.x + art.width + 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: Math.min(implicitWidth, i.width / 2)
                    clip: true
                    text: i.row.name
                    textFormat: Text.PlainText
                    font: F.ui(14.5, 600)
                    color: root.theme.ink
                }
                Text {
                    text: i.row.formats
                    textFormat: Text.PlainText
                    font: F.ui(12)
                    color: root.theme.ink3
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 70
                    horizontalAlignment: Text.AlignRight
                    text: i.row.version
                    textFormat: Text.PlainText
                    font: F.mono(12.5)
                    color: root.theme.ink2
                }
                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 110
                    height: pill.height
                    Pill {
                        id: pill
                        anchors.right: parent.right
                        theme: root.theme
                        text: i.row.pill
                        tone: i.row.tone
                    }
                }
                QLButton {
                    anchors.verticalCenter: parent.verticalCenter
                    theme: root.theme
                    kind: "quiet"
                    text: "Details"
                    onClicked: logic.details(i.row.id)
                }
            }
        }
    }
}
