import QtQuick
import QtQuick.Layouts
import Velmora.Design

// The finished app's frame: the sidebar (glass) or the top bar (signal) around the banner and
// the current screen, with the toast floating over the bottom.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current
    readonly property bool glass: theme.isGlass

    GridLayout {
        anchors.fill: parent
        columns: root.glass ? 3 : 1
        rowSpacing: 0
        columnSpacing: 0

        GlassSidebar {
            visible: root.glass
            Layout.fillHeight: true
            Layout.preferredWidth: VLSize.sidebarDesktop
        }
        SignalTopBar {
            visible: !root.glass
            Layout.fillWidth: true
            Layout.preferredHeight: VLSize.signalTopBar
        }
        Rectangle {
            Layout.fillHeight: root.glass
            Layout.fillWidth: !root.glass
            Layout.preferredWidth: 1
            Layout.preferredHeight: 1
            color: VLColor.borderSubtle
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: VLColor.bgBase

            ColumnLayout {
                anchors.fill: parent
                anchors.topMargin: root.glass ? 28 : 0
                spacing: 0

                ShellBanner {
                    Layout.fillWidth: true
                }
                SectionContent {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }
            }
        }
    }

    ShellToast {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
