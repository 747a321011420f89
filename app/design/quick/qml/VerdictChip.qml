import QtQuick
import Velmora.Design

// The status chip of a connection's verdict: "allowed", "blocked" or "pending".
StatusChip {
    property string verdict: "allowed"
    readonly property var verdictLook: VLDesign.verdictChip(verdict)

    label: verdictLook.label !== undefined ? verdictLook.label : ""
    tone: verdictLook.tone !== undefined ? verdictLook.tone : "neutral"
    tinted: verdictLook.tinted === true
}
