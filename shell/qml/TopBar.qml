import QtQuick
import QtQuick.Templates as T
import Quellon.Design
import Quellon.Shell

// The strip above the page: history, search, status, downloads, settings, account.
Rectangle {
    id: root
    property Theme theme: Themes.fallback
    property var chrome
    readonly property alias searchField: field
    readonly property alias downloadsButton: downloads
    readonly property alias downloadsPopup: popover
    implicitHeight: 56
    height: 56
    color: theme.win

    Row {
        id: lead
        x: 22
        spacing: 14
        anchors.verticalCenter: parent.verticalCenter

        Row {
            spacing: 4
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: [
                    { symbol: "chevron.left", tip: "Back", forward: false },
                    { symbol: "chevron.right", tip: "Forward", forward: true }
                ]
                delegate: PlainButton {
                    required property var modelData
                    readonly property bool on: root.chrome ? (modelData.forward ? root.chrome.forwardEnabled : root.chrome.backEnabled) : false
                    objectName: modelData.forward ? "topBar.forward" : "topBar.back"
                    theme: root.theme
                    width: 26
                    height: 26
                    enabled: on
                    Accessible.name: modelData.tip
                    onClicked: modelData.forward ? root.chrome.goForward() : root.chrome.goBack()
                    contentItem: Item {
                        Symbol {
                            anchors.centerIn: parent
                            name: modelData.symbol
                            size: 13
                            weight: "medium"
                            color: on ? root.theme.ink2 : Qt.rgba(root.theme.ink3.r, root.theme.ink3.g, root.theme.ink3.b, root.theme.ink3.a * 0.5)
                        }
                    }
                }
            }
        }

        SmoothRect {
            id: searchBox
            objectName: "topBar.search"
            width: 360
            height: 32
            anchors.verticalCenter: parent.verticalCenter
            radius: 8
            fill: root.theme.sunken
            stroke: field.activeFocus ? root.theme.brassLine : root.theme.line2
            strokeWidth: 1

            Symbol {
                id: glass
                x: 11
                anchors.verticalCenter: parent.verticalCenter
                name: "magnifyingglass"
                size: 12.5
                color: root.theme.ink3
            }
            TextInput {
                id: field
                objectName: "topBar.searchField"
                anchors.left: glass.right
                anchors.leftMargin: 8
                anchors.right: clear.visible ? clear.left : parent.right
                anchors.rightMargin: clear.visible ? 8 : 11
                anchors.verticalCenter: parent.verticalCenter
                font: F.ui(14)
                color: root.theme.ink
                selectByMouse: true
                clip: true
                activeFocusOnTab: true
                Accessible.role: Accessible.EditableText
                Accessible.name: "Search plugins, presets or help"
                // What is typed goes to the model; the field takes the model's
                // query back only when something else changed it (a clear, a
                // page change), so nothing typed is ever overwritten.
                onTextEdited: if (root.chrome) root.chrome.setQuery(text)
                function follow() { if (root.chrome && text !== root.chrome.query) text = root.chrome.query }
                Component.onCompleted: follow()
                Connections {
                    target: root.chrome
                    function onChanged() { field.follow() }
                }
                Keys.onEscapePressed: focus = false

                Text {
                    anchors.fill: parent
                    verticalAlignment: Text.AlignVCenter
                    visible: field.text === ""
                    text: "Search plugins, presets or help"
                    textFormat: Text.PlainText
                    font: F.ui(14)
                    color: root.theme.ink3
                    elide: Text.ElideRight
                }
            }
            PlainButton {
                id: clear
                objectName: "topBar.clear"
                theme: root.theme
                visible: root.chrome ? root.chrome.clearVisible : false
                anchors.right: parent.right
                anchors.rightMargin: 11
                anchors.verticalCenter: parent.verticalCenter
                width: 17
                height: 17
                Accessible.name: "Clear search"
                onClicked: root.chrome.clearSearch()
                contentItem: Item {
                    Symbol {
                        anchors.centerIn: parent
                        name: "xmark.circle.fill"
                        size: 14
                        color: root.theme.ink3
                    }
                }
            }
        }
    }

    Row {
        id: trail
        anchors.right: parent.right
        anchors.rightMargin: 22
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14

        Item {
            id: status
            objectName: "topBar.status"
            width: statusRow.width
            height: statusRow.height
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: statusText.text
            Row {
                id: statusRow
                spacing: 7
                Item {
                    width: 7
                    height: 7
                    anchors.verticalCenter: parent.verticalCenter
                    SmoothShadow {
                        objectName: "topBar.statusGlow"
                        anchors.fill: parent
                        anchors.margins: -extent
                        capsule: true
                        blur: 3
                        readonly property color base: root.theme[root.chrome ? root.chrome.statusGlow : "ok"]
                        color: Qt.rgba(base.r, base.g, base.b, 0.6)
                    }
                    Dot {
                        objectName: "topBar.statusDot"
                        size: 7
                        color: root.theme[root.chrome ? root.chrome.statusDot : "ok"]
                    }
                }
                Text {
                    id: statusText
                    objectName: "topBar.statusText"
                    text: root.chrome ? root.chrome.statusText : ""
                    textFormat: Text.PlainText
                    font: F.ui(13)
                    color: root.theme.ink2
                }
            }
            HoverHandler { id: statusHover }
            Tip {
                theme: root.theme
                text: root.chrome ? root.chrome.statusTip : ""
                visible: statusHover.hovered
            }
        }

        PlainButton {
            id: downloads
            objectName: "topBar.downloads"
            theme: root.theme
            tip: "Downloads"
            width: 24
            height: 24
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.chrome.toggleDownloads()
            contentItem: Item {
                ProgressRing {
                    objectName: "topBar.ring"
                    anchors.fill: parent
                    trackColor: root.theme.line2
                    trackWidth: 1.5
                    color: root.theme.brass2
                    lineWidth: 1.8
                    value: root.chrome ? root.chrome.progress : -1
                }
                Symbol {
                    anchors.centerIn: parent
                    name: "arrow.down"
                    size: 10.5
                    weight: "semibold"
                    color: root.theme.ink2
                }
            }

            T.Popup {
                id: popover
                objectName: "topBar.downloadsPopup"
                // Below the button, its right edge near the button's.
                x: (downloads.width - width) / 2
                y: downloads.height + 8
                margins: 8
                padding: 0
                implicitWidth: implicitContentWidth
                implicitHeight: implicitContentHeight
                modal: true
                focus: true
                visible: root.chrome ? root.chrome.showDownloads : false
                closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
                onClosed: if (root.chrome) root.chrome.showDownloads = false
                background: Item {
                    SmoothShadow {
                        anchors.fill: parent
                        anchors.margins: -extent
                        radius: 12
                        blur: 18
                        offsetY: 8
                        color: Design.hex(0x000000, root.theme.dark ? 0.45 : 0.18)
                    }
                    SmoothRect {
                        anchors.fill: parent
                        radius: 12
                        fill: root.theme.surface
                        stroke: root.theme.line2
                        strokeWidth: 1
                    }
                }
                // Made when the popover first opens, then kept.
                onAboutToShow: panel.active = true
                contentItem: Loader {
                    id: panel
                    active: false
                    sourceComponent: DownloadsPanel {
                        theme: root.theme
                        chrome: root.chrome
                    }
                }
            }
        }

        PlainButton {
            objectName: "topBar.settings"
            theme: root.theme
            tip: "Settings"
            width: settingsIcon.width
            height: settingsIcon.height
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.chrome.go("settings")
            contentItem: Item {
                Symbol {
                    id: settingsIcon
                    name: "gearshape"
                    size: 14
                    color: root.theme.ink2
                }
            }
        }

        PlainButton {
            objectName: "topBar.account"
            theme: root.theme
            focusCapsule: true
            tip: root.chrome ? root.chrome.accountTip : ""
            width: 28
            height: 28
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.chrome.go("account")
            contentItem: Item {
                SmoothRect {
                    anchors.fill: parent
                    capsule: true
                    fill: root.theme.brass2
                    fill2: root.theme.brass
                    gradientStart: Qt.point(0.5, 0)
                    gradientEnd: Qt.point(0.5, 1)
                }
                Text {
                    anchors.centerIn: parent
                    visible: root.chrome && root.chrome.avatarLetter !== ""
                    text: root.chrome ? root.chrome.avatarLetter : ""
                    textFormat: Text.PlainText
                    font: F.ui(13, 700)
                    color: root.theme.btnInk
                }
                Symbol {
                    anchors.centerIn: parent
                    visible: !root.chrome || root.chrome.avatarLetter === ""
                    name: "person.fill"
                    size: 12
                    color: root.theme.btnInk
                }
            }
        }
    }
}
