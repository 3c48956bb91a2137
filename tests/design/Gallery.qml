import QtQuick
import QtQuick.Layouts
import Quellon.Design

// Every shared component once, for the render tests and the benchmark.
Rectangle {
    id: root
    property Theme theme: Themes.fallback
    width: 1200
    height: 960
    color: theme.win

    Column {
        x: 32
        y: 28
        width: root.width - 64
        spacing: 26

        PageHeader {
            objectName: "gallery.header"
            width: parent.width
            theme: root.theme
            title: "Design system"
            subtitle: "Every shared piece in one place, in the palette of this render. A long subtitle wraps onto as many lines as it needs and is never cut, while the trailing button stays at the right."
            QLButton { theme: root.theme; kind: "ghost"; text: "Trailing" }
        }

        SectionHead {
            width: parent.width
            theme: root.theme
            title: "Cards and buttons"
            sub: "Surface, hairline, shadow"
            more: "See all"
            action: function() {}
        }

        Row {
            spacing: 28
            Card {
                objectName: "gallery.card"
                theme: root.theme
                width: 260
                height: 132
                Column {
                    x: 18
                    y: 16
                    spacing: 6
                    Eyebrow { theme: root.theme; text: "New in version 2" }
                    QLText { theme: root.theme; text: "A card on the surface"; font: F.display(24) }
                    QLText { theme: root.theme; text: "Body copy in ink2"; color: root.theme.ink2 }
                }
            }
            Grid {
                columns: 4
                spacing: 12
                verticalItemAlignment: Grid.AlignVCenter
                QLButton { objectName: "gallery.primary"; theme: root.theme; kind: "primary"; text: "Install" }
                QLButton { theme: root.theme; kind: "ghost"; text: "Open" }
                QLButton { theme: root.theme; kind: "quiet"; text: "Release notes" }
                QLButton { theme: root.theme; kind: "danger"; text: "Uninstall" }
                QLButton { objectName: "gallery.primaryLarge"; theme: root.theme; kind: "primary"; large: true; text: "Install for everyone" }
                QLButton { theme: root.theme; kind: "ghost"; large: true; text: "Repair" }
                QLButton { theme: root.theme; kind: "quiet"; large: true; text: "Quiet" }
                QLButton { objectName: "gallery.disabled"; theme: root.theme; kind: "primary"; enabled: false; text: "Disabled" }
            }
        }

        Row {
            spacing: 28
            QLToggle { objectName: "gallery.toggleOn"; theme: root.theme; text: "Check at launch"; checked: true }
            QLToggle { objectName: "gallery.toggleOff"; theme: root.theme; text: "Start at login"; checked: false }
            QLToggle { theme: root.theme; text: "Disabled"; checked: true; enabled: false }
            QLCheck { theme: root.theme; text: "Keep presets <b>plain</b>"; checked: true }
            QLCheck { theme: root.theme; text: "Unchecked" }
            QLPicker { theme: root.theme; model: ["Sort by name", "Newest first"] }
        }

        Row {
            spacing: 10
            Pill { objectName: "gallery.pill"; theme: root.theme; text: "Free" }
            Pill { theme: root.theme; text: "Installed"; tone: "ok" }
            Pill { theme: root.theme; text: "Update"; tone: "warn" }
            Pill { theme: root.theme; text: "Failed"; tone: "bad" }
            Pill { theme: root.theme; text: "Plain <i>text</i>"; tone: "plain" }
            Item { width: 14; height: 1 }
            Dot { anchors.verticalCenter: parent.verticalCenter; color: root.theme.ok }
            Dot { anchors.verticalCenter: parent.verticalCenter; color: root.theme.warn }
            Dot { anchors.verticalCenter: parent.verticalCenter; color: root.theme.bad; size: 10 }
            Item { width: 14; height: 1 }
            PlatformMarks { anchors.verticalCenter: parent.verticalCenter; theme: root.theme }
            Item { width: 14; height: 1 }
            FormatBadge { objectName: "gallery.badge"; anchors.verticalCenter: parent.verticalCenter; theme: root.theme; text: "VST3" }
            FormatBadge { anchors.verticalCenter: parent.verticalCenter; theme: root.theme; text: "AU" }
            FormatBadge { anchors.verticalCenter: parent.verticalCenter; theme: root.theme; text: "APP" }
            Item { width: 14; height: 1 }
            ProgressRing {
                objectName: "gallery.ring"
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                trackColor: root.theme.line2
                color: root.theme.brass2
                value: 0.25
            }
        }

        Row {
            spacing: 24
            Repeater {
                model: [0, 0.5, 1.2, -0.3, NaN]
                ProgressLine {
                    required property var modelData
                    required property int index
                    objectName: "gallery.progress" + index
                    width: 160
                    theme: root.theme
                    value: modelData
                }
            }
        }

        Row {
            spacing: 24
            ProductArt {
                objectName: "gallery.art"
                width: 240
                height: 150
                theme: root.theme
                name: "Solstice"
                category: "Mixing"
            }
            ProductArt {
                width: 140
                height: 88
                theme: root.theme
                name: "Cairn"
                category: "Dynamics"
                radius: 6
            }
            Rectangle {
                objectName: "gallery.linesBox"
                width: 300
                height: 150
                color: "black"
                TesseraLines {
                    objectName: "gallery.lines"
                    anchors.fill: parent
                    color: "white"
                }
            }
            Column {
                spacing: 10
                ArtImage { path: Art.lockup(root.theme.dark); width: 168; height: 40 }
                ArtImage { path: Art.mark; width: 48; height: 48 }
            }
        }

        Flow {
            width: parent.width
            spacing: 10
            Symbol {
                objectName: "gallery.symbol"
                name: "chevron.right"
                size: 26
                weight: "semibold"
                color: root.theme.ink
            }
            Repeater {
                model: ["waveform", "arrow.triangle.2.circlepath", "square.grid.2x2", "square.grid.2x2.fill",
                    "apple.logo", "house", "arrow.down.circle", "slider.horizontal.3", "music.note.list",
                    "lifepreserver", "person.crop.circle", "gearshape", "laptopcomputer", "chevron.left",
                    "magnifyingglass", "xmark.circle.fill", "arrow.down", "person.fill", "checkmark.circle",
                    "checkmark.circle.fill", "exclamationmark.triangle.fill", "exclamationmark.triangle",
                    "info.circle", "text.magnifyingglass", "arrow.clockwise", "play.fill", "waveform.path",
                    "dial.medium", "sparkles", "list.bullet", "doc.text", "doc.richtext", "arrow.down.to.line",
                    "checkmark.seal", "person.badge.key", "envelope", "stethoscope", "text.bubble", "shippingbox"]
                Symbol {
                    required property string modelData
                    name: modelData
                    size: 16
                    color: root.theme.ink2
                }
            }
        }
        Row {
            spacing: 24
            // A banner: fixed dark colours, a radial glow, lines cut to its corners.
            Item {
                objectName: "gallery.banner"
                width: 420
                height: 150
                SmoothShadow {
                    anchors.fill: parent
                    anchors.margins: -extent
                    radius: 16
                    color: Qt.rgba(0, 0, 0, root.theme.dark ? 0.5 : 0.18)
                    blur: 22
                    offsetY: 10
                }
                SmoothRect {
                    anchors.fill: parent
                    radius: 16
                    fill: Design.hex(0x1E1C19)
                    fill2: Design.hex(0x12110F)
                }
                SmoothRect {
                    objectName: "gallery.glow"
                    anchors.fill: parent
                    radius: 16
                    radial: true
                    fill: Design.hex(0xC9A35C, 0.2)
                    fill2: Design.hex(0xC9A35C, 0)
                    gradientStart: Qt.point(0.75, 0.5)
                    radialFrom: 10
                    radialTo: 250
                }
                TesseraLines {
                    anchors.fill: parent
                    color: Design.hex(0xD8B878)
                    clipRadius: 16
                }
                SmoothRect {
                    anchors.fill: parent
                    radius: 16
                    stroke: Qt.rgba(1, 1, 1, 0.06)
                    strokeWidth: 1
                }
            }
            // Faded in from its leading edge, as behind an upgrade banner.
            ProductArt {
                objectName: "gallery.masked"
                width: 300
                height: 150
                theme: root.theme
                name: "Bollard"
                category: "Dynamics"
                radius: 14
                masked: true
                maskFrom: Qt.point(0, 0.5)
                maskTo: Qt.point(0.5, 0.5)
                maskFromOpacity: 0
                maskToOpacity: 0.85
            }
        }
    }
}
