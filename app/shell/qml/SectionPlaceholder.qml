import QtQuick
import QtQuick.Layouts
import Velmora.Design

// Stands in for a screen that this build does not have yet.
Item {
    id: root

    property string section
    readonly property var entry: {
        for (const row of shell.sections)
            if (row.name === section) return row
        return { title: "", icon: "overview" }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 20

        PageTitle {
            text: root.entry.title
        }
        EmptyStateView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            icon: root.entry.icon
            text: "This screen isn't part of this build yet."
        }
    }
}
