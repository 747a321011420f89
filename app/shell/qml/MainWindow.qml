import QtQuick
import Velmora.Design

// The main window (id "main"); the shell's screens fill it.
Window {
    id: window
    objectName: "main"

    // "vl.style" and "vl.accent"; a value that is no style or accent counts as not set.
    property string themeStyle: ""
    property string themeAccent: ""

    VLTheme.style: themeStyle
    VLTheme.accent: themeAccent

    width: 1100
    height: 720
    minimumWidth: 880
    minimumHeight: 560
    visible: true
    title: "VelmoraVPN Firewall"
    color: VLColor.bgBase
}
