import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Velmora.Design

// A settings row: title, an optional explanation and a switch. `isOn` follows the switch;
// `toggled` tells the owner that the user flipped it.
Item {
    id: root

    readonly property QtObject theme: VLTheme.current
    property string title
    property var subtitle: undefined
    property alias isOn: toggle.checked
    readonly property bool hasSubtitle: subtitle !== undefined && subtitle !== null

    signal toggled()

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 20

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 16

        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true

            VLText {
                text: root.title
                textStyle: VLTextStyle.callout
                weight: Font.DemiBold
                color: VLColor.textPrimary
                Layout.fillWidth: true
            }
            VLText {
                objectName: "toggleSubtitle"
                visible: root.hasSubtitle
                text: root.hasSubtitle ? String(root.subtitle) : ""
                textStyle: VLTextStyle.caption
                color: VLColor.textTertiary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Item {
            Layout.minimumWidth: 12
            Layout.preferredWidth: 12
        }
        T.Switch {
            id: toggle
            objectName: "toggleSwitch"
            Accessible.name: root.title
            padding: 0
            implicitWidth: 38
            implicitHeight: 22
            onToggled: root.toggled()

            indicator: Rectangle {
                width: 38
                height: 22
                radius: 11
                color: toggle.checked ? VLColor.statusSecure : VLColor.bgRaised2
                border.width: toggle.checked ? 0 : 1
                border.color: VLColor.borderStrong

                VLFocusRing { shown: toggle.visualFocus; radius: 15 }

                Rectangle {
                    x: toggle.checked ? parent.width - width - 2 : 2
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    radius: 9
                    color: VLColor.textOnAction

                    Behavior on x {
                        NumberAnimation {
                            duration: root.theme.stateAnimationDuration
                            easing.type: root.theme.stateAnimationEasing
                        }
                    }
                }
            }
        }
    }
}
