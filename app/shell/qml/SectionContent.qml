import QtQuick

// The screen of the current section, built afresh whenever the section changes, so a screen's
// own state (searches, filters, open confirmations) ends with it.
Loader {
    id: loader

    // Screens by section (module Velmora.Screens); a section whose screen is not built yet
    // shows the placeholder.
    readonly property var screens: ({
        "history": "qrc:/Velmora/Screens/HistoryView.qml",
    })
    readonly property string section: shell.section

    // One of the two at a time: a binding on both would clear the loaded screen as soon as
    // the other one is written.
    function show() {
        if (screens[section] !== undefined)
            setSource(screens[section])
        else
            sourceComponent = placeholder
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
