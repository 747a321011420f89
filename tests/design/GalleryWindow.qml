import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design

// A bare ApplicationWindow as a new screen would start: nothing but the theme set on it. Its
// background, fonts and stock controls must come from the design system; the confirmation
// dialog is open over it and a toast floats at the bottom.
ApplicationWindow {
    id: window

    property string styleName: "glass"

    VLTheme.style: styleName
    width: 900
    height: 620
    visible: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 20

        PageTitle { objectName: "windowTitle"; text: "Networks" }
        VLCard {
            Layout.fillWidth: true
            padding: 18
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 12
                CardTitle { text: "Known networks"; trailing: "3" }
                RowLayout {
                    spacing: 10
                    Label { objectName: "windowLabel"; text: "Name"; Layout.preferredWidth: 60 }
                    TextField { placeholderText: "Home Wi-Fi"; Layout.preferredWidth: 220 }
                    ComboBox { model: ["Home", "Work", "Public"]; Layout.preferredWidth: 120 }
                    Button { text: "Forget" }
                    Button { text: "Save"; highlighted: true }
                }
                DataList { Layout.fillWidth: true; rows: [ { label: "Gateway", value: "192.168.1.1" }, { label: "Profile", value: "Public", tone: "info" } ] }
                CheckBox { text: "Use this profile for new networks"; checked: true }
            }
        }
        Item { Layout.fillHeight: true }
    }

    VLToast {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: VLShell.toastBottomSpace
        message: "Blocked Firefox → example.com"
        tone: "secure"
    }

    VLConfirmDialog {
        id: confirm
        title: "Trust this network as Home?"
        message: "Only choose Home for a network you control. Home lets other devices connect in and reach this computer's shared services."
        actionLabel: "Use Home"
    }
    Component.onCompleted: confirm.open()
}
