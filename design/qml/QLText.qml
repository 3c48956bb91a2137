import QtQuick
import Quellon.Design

// Text as the window shows it by default: plain text (never markup), the UI
// face at 14, in `ink`.
Text {
    property Theme theme: Themes.fallback
    textFormat: Text.PlainText
    color: theme.ink
    font: F.ui(14)
}
