import QtQuick
import Quellon.Design
import Quellon.Pages

// The Settings page: titled groups of rows; every control writes at once.
Item {
    id: root
    property var bridge
    property Theme theme: Themes.fallback
    readonly property var v: logic.view

    implicitWidth: 900
    implicitHeight: page.implicitHeight

    SettingsModel {
        id: logic
        bridge: root.bridge
    }

    // One group: its title over one card of rows.
    component Group: Column {
        id: group
        property string title
        default property alias rows: body.data
        width: page.width
        spacing: 10
        Text {
            leftPadding: 4
            text: group.title
            textFormat: Text.PlainText
            font: F.ui(14.5, 600)
            color: root.theme.ink
        }
        Card {
            theme: root.theme
            width: group.width
            height: body.implicitHeight
            Column {
                id: body
                width: parent.width
            }
        }
    }

    // One row: title and explanation at the left, the control at the right.
    component SettingRow: Item {
        id: row
        property string title
        property string subtitle
        default property alias control: slot.data
        objectName: "settings.row"
        width: parent ? parent.width : 0
        implicitHeight: Math.max(texts.implicitHeight, slot.childrenRect.height) + 26
        Column {
            id: texts
            x: 18
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, row.width - 36 - slot.childrenRect.width - 16)
            spacing: 3
            Text {
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                font: F.ui(14.5)
                color: root.theme.ink
                wrapMode: Text.Wrap
            }
            Text {
                width: parent.width
                text: row.subtitle
                textFormat: Text.PlainText
                font: F.ui(12.5)
                color: root.theme.ink3
                wrapMode: Text.Wrap
            }
        }
        Item {
            id: slot
            anchors.right: parent.right
            anchors.rightMargin: 18
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }

    component Divider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: root.theme.line
    }

    // A path in a small framed box, cut in the middle when too long.
    component PathBox: Item {
        id: box
        property string text
        implicitWidth: Math.min(330, label.implicitWidth + 18)
        implicitHeight: 28
        SmoothRect {
            anchors.fill: parent
            radius: 6
            fill: root.theme.sunken
            stroke: root.theme.line
            strokeWidth: 1
        }
        Text {
            id: label
            x: 9
            width: parent.width - 18
            anchors.verticalCenter: parent.verticalCenter
            text: box.text
            textFormat: Text.PlainText
            font: F.mono(12)
            color: root.theme.ink2
            elide: Text.ElideMiddle
            horizontalAlignment: Text.AlignRight
        }
    }

    // The segmented choice over a fixed option list.
    component Choice: Item {
        id: choice
        property var options: []
        signal chosen(string value)
        implicitWidth: segments.implicitWidth + 6
        implicitHeight: segments.implicitHeight + 6
        SmoothRect {
            anchors.fill: parent
            radius: 8
            fill: root.theme.sunken
            stroke: root.theme.line
            strokeWidth: 1
        }
        Row {
            id: segments
            x: 3
            y: 3
            spacing: 2
            Repeater {
                model: choice.options
                delegate: PlainButton {
                    required property var modelData
                    objectName: "settings.segment." + modelData.value
                    implicitWidth: seg.implicitWidth + 24
                    implicitHeight: 28
                    text: modelData.label
                    onClicked: choice.chosen(modelData.value)
                    SmoothRect {
                        anchors.fill: parent
                        radius: 6
                        fill: modelData.on ? root.theme.surface : "transparent"
                        stroke: modelData.on ? root.theme.line2 : "transparent"
                        strokeWidth: 1
                    }
                    Text {
                        id: seg
                        anchors.centerIn: parent
                        text: modelData.label
                        textFormat: Text.PlainText
                        font: F.ui(13, modelData.on ? 500 : 400)
                        color: root.theme.ink
                    }
                }
            }
        }
    }

    // A switch that always shows the model's value: after a turn it binds again.
    component Switch: QLToggle {
        id: sw
        property bool value
        signal turned(bool on)
        theme: root.theme
        checked: value
        onToggled: (on) => {
            sw.turned(on)
            sw.checked = Qt.binding(() => sw.value)
        }
    }

    Column {
        id: page
        width: Math.min(root.width, 900)
        spacing: 24

        PageHeader {
            theme: root.theme
            width: page.width
            title: "Settings"
            subtitle: "Where plugins go, how updates arrive, and how the Center looks."
        }

        Group {
            objectName: "settings.group.install"
            title: "Install locations"
            SettingRow {
                title: "Install for"
                subtitle: root.v.installForSubtitle || ""
                Choice {
                    objectName: "settings.scope"
                    options: root.v.scopes || []
                    onChosen: (value) => logic.setScope(value)
                }
            }
            Repeater {
                model: root.v.folders || []
                delegate: Column {
                    required property var modelData
                    width: parent.width
                    Divider {}
                    SettingRow {
                        title: modelData.title
                        subtitle: modelData.subtitle
                        PathBox { text: modelData.path }
                    }
                }
            }
            Divider {}
            SettingRow {
                title: "Formats for new installs"
                subtitle: "You can change them per plugin on its page"
                Row {
                    spacing: 16
                    Repeater {
                        model: root.v.formats || []
                        delegate: QLCheck {
                            required property var modelData
                            objectName: "settings.format." + modelData.format
                            theme: root.theme
                            text: modelData.label
                            checkable: false
                            checked: modelData.checked
                            onClicked: logic.setFormat(modelData.format, !modelData.checked)
                        }
                    }
                }
            }
        }

        Group {
            title: "Downloads"
            SettingRow {
                title: "Download cache"
                subtitle: root.v.cacheSubtitle || ""
                Row {
                    spacing: 8
                    PathBox {
                        objectName: "settings.downloadFolder"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.v.downloadFolder || ""
                    }
                    QLButton {
                        objectName: "settings.changeFolder"
                        anchors.verticalCenter: parent.verticalCenter
                        theme: root.theme
                        kind: "ghost"
                        text: "Change\u2026"
                        onClicked: logic.chooseFolder()
                    }
                    QLButton {
                        objectName: "settings.clear"
                        anchors.verticalCenter: parent.verticalCenter
                        theme: root.theme
                        kind: "quiet"
                        text: "Clear"
                        enabled: root.v.clearEnabled === true
                        onClicked: logic.clearCache()
                    }
                }
            }
            Divider {}
            SettingRow {
                title: "Keep installers after installing"
                subtitle: "Makes reinstalling and repairing faster. Off: the cache is emptied after each install."
                Switch {
                    objectName: "settings.keepDownloads"
                    value: root.v.keepDownloads === true
                    onTurned: (on) => logic.setKeepDownloads(on)
                }
            }
        }

        Group {
            title: "Updates"
            SettingRow {
                title: "Check for updates when the Center opens"
                subtitle: "Reads the catalogue and compares it with your plug-in folders"
                Switch {
                    objectName: "settings.checkUpdatesOnLaunch"
                    value: root.v.checkUpdatesOnLaunch === true
                    onTurned: (on) => logic.setCheckUpdatesOnLaunch(on)
                }
            }
            Divider {}
            SettingRow {
                title: "Tell me when updates are ready"
                subtitle: "A macOS notification, once per new version"
                Switch {
                    objectName: "settings.notifyUpdates"
                    value: root.v.notifyUpdates === true
                    onTurned: (on) => logic.setNotifyUpdates(on)
                }
            }
            Divider {}
            SettingRow {
                title: root.v.centerTitle || ""
                subtitle: root.v.centerSubtitle || ""
                QLButton {
                    objectName: "settings.center"
                    theme: root.theme
                    kind: root.v.centerButton ? root.v.centerButton.kind : "ghost"
                    text: root.v.centerButton ? root.v.centerButton.text : ""
                    onClicked: logic.act(root.v.centerButton.action)
                }
            }
        }

        Group {
            title: "Startup"
            SettingRow {
                title: "Open the Center when you log in"
                subtitle: "Off unless you turn it on. Shows in System Settings \u203A Login Items."
                Switch {
                    objectName: "settings.openAtLogin"
                    value: root.v.openAtLogin === true
                    onTurned: (on) => logic.setOpenAtLogin(on)
                }
            }
        }

        Group {
            title: "Appearance"
            SettingRow {
                title: "Theme"
                subtitle: "The Center follows macOS unless you choose"
                Choice {
                    objectName: "settings.appearance"
                    options: root.v.appearances || []
                    onChosen: (value) => logic.setAppearance(value)
                }
            }
        }

        Group {
            title: "Account"
            SettingRow {
                title: "Quellon account"
                subtitle: root.v.accountSubtitle || ""
                QLButton {
                    objectName: "settings.account"
                    theme: root.theme
                    kind: root.v.accountButton ? root.v.accountButton.kind : "primary"
                    text: root.v.accountButton ? root.v.accountButton.text : ""
                    onClicked: logic.act(root.v.accountButton.action)
                }
            }
        }

        Group {
            title: "Support"
            SettingRow {
                title: "Diagnostics report"
                subtitle: "For Quellon support."
                QLButton {
                    theme: root.theme
                    kind: "ghost"
                    text: "Save report\u2026"
                    onClicked: logic.act("exportDiagnostics")
                }
            }
        }

        Group {
            objectName: "settings.group.developer"
            visible: root.v.developer === true
            title: "Developer (hidden from customers)"
            SettingRow {
                title: "Server"
                subtitle: root.v.serverSubtitle || ""
                PathBox { text: root.v.server || "" }
            }
        }
    }
}
