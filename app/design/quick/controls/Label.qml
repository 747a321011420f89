import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A stock Label: the window's font, the primary text colour, plain text.
T.Label {
    color: VLColor.textPrimary
    linkColor: VLColor.statusInfo
    textFormat: Text.PlainText
}
