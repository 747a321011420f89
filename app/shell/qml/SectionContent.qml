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

    // Set in one step: a Loader drops its source whenever its sourceComponent is assigned, so
    // two bindings would leave a built screen unloaded.
    function show() {
        if (screens[section] !== undefined) {
            source = screens[section]
        } else {
            source = ""
            sourceComponent = placeholder
        }
    }
    onSectionChanged: show()
    Component.onCompleted: show()

    Component {
        id: placeholder
        SectionPlaceholder {
            section: loader.section
        }
    }
}
