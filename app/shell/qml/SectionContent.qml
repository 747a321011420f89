import QtQuick

// The screen of the current section, built afresh whenever the section changes, so a screen's
// own state (searches, filters, open confirmations) ends with it.
Loader {
    id: loader

    // Screens by section (module Velmora.Screens); a section whose screen is not built yet
    // shows the placeholder.
    readonly property var screens: ({
        "connections": "qrc:/Velmora/Screens/ConnectionsScreen.qml",
    })
    readonly property string section: shell.section

    source: screens[section] !== undefined ? screens[section] : ""
    sourceComponent: screens[section] !== undefined ? undefined : placeholder

    Component {
        id: placeholder
        SectionPlaceholder {
            section: loader.section
        }
    }
}
