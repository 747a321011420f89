import QtQuick
import Velmora.App

// The screen of the current section, built afresh whenever the section changes, so a screen's
// own state (searches, filters, open confirmations) ends with it.
Loader {
    id: loader

    // Screens by section (module Velmora.Screens); a section whose screen is not built yet
    // shows the placeholder.
    readonly property var screens: ({
        "overview": "qrc:/Velmora/Screens/OverviewScreen.qml",
        "connections": "qrc:/Velmora/Screens/ConnectionsScreen.qml",
        "settings": "qrc:/Velmora/Screens/SettingsView.qml",
        "dns": "qrc:/Velmora/Screens/DNSScreen.qml",
        "networks": "qrc:/Velmora/Screens/NetworksScreen.qml",
        "vpn": "qrc:/Velmora/Screens/VPNScreen.qml",
        "rules": "qrc:/Velmora/Screens/RulesScreen.qml",
        "apps": "qrc:/Velmora/Screens/AppsScreen.qml",
        "history": "qrc:/Velmora/Screens/HistoryView.qml",
    })
    readonly property string section: AppModel.section

    // One assignment per change: bindings on both source and sourceComponent would clear
    // each other (resetting one empties the Loader), so no screen would ever load.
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
