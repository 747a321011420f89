import QtQuick
import Velmora.Design

// The small upper-case caption above a group.
VLText {
    readonly property QtObject theme: VLTheme.current

    textStyle: theme.isGlass ? VLTextStyle.micro : VLTextStyle.monoLabel
    uppercase: true
    tracking: theme.isGlass ? 0.5 : 0.9
    color: VLColor.textTertiary
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
