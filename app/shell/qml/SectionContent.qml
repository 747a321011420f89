import QtQuick

// The screen of the current section, built afresh whenever the section changes, so a screen's
// own state (searches, filters, open confirmations) ends with it.
Loader {
    id: loader

    // Screens by section (module Velmora.Screens); a section whose screen is not built yet
    // shows the placeholder.
    readonly property var screens: ({
        "overview": "qrc:/Velmora/Screens/OverviewScreen.qml",
    })
    readonly property string section: shell.section

    // One binding chooses what is loaded: with two (source and sourceComponent), the one that
    // changed last would unload what the other had just loaded, leaving a built screen blank
    // after a placeholder section.
    sourceComponent: screens[section] !== undefined ? builtScreen : placeholder

    Component {
        id: builtScreen
        Loader {
            source: loader.screens[loader.section]
        }
    }
    Component {
        id: placeholder
        SectionPlaceholder {
            section: loader.section
        }
    }
}
