import QtQuick
import QtQuick.Templates as T
import Velmora.Design

// A window root that carries the theme: the palette's background, "Inter" as the default font
// and the palette's text colours for every control inside, whichever Controls style is in use.
// Set the theme on it: `VLWindow { VLTheme.style: prefs.style; VLTheme.accent: prefs.accent }`.
T.ApplicationWindow {
    id: window

    color: VLColor.bgBase
    font.family: "Inter"
    font.pixelSize: 13
    palette {
        window: VLColor.bgBase
        windowText: VLColor.textPrimary
        base: VLColor.bgRaised
        alternateBase: VLColor.bgRaised2
        text: VLColor.textPrimary
        button: VLColor.bgRaised2
        buttonText: VLColor.textPrimary
        brightText: VLColor.textOnAction
        highlight: VLColor.actionPrimary
        highlightedText: VLColor.textOnAction
        placeholderText: VLColor.textDisabled
        toolTipBase: VLColor.bgRaised2
        toolTipText: VLColor.textPrimary
        light: VLColor.bgRaised2
        midlight: VLColor.bgRaised
        mid: VLColor.borderStrong
        dark: VLColor.bgSunken
        shadow: VLColor.bgScrim
        link: VLColor.statusInfo
    }
}
