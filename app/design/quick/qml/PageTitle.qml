import QtQuick
import Velmora.Design

// The large title at the top of every screen.
VLText {
    readonly property QtObject theme: VLTheme.current

    textStyle: theme.isGlass ? VLTextStyle.title1 : VLTextStyle.title2
    color: VLColor.textPrimary
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
