import QtQuick
import QtQuick.Layouts
import Velmora.Design

// Stands in for the first-run flow until it is built: the wordmark and one way on.
Rectangle {
    gradient: Gradient {
        GradientStop { position: 0; color: VLColor.heroTop }
        GradientStop { position: 1; color: VLColor.heroBottom }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 20

        VelmoraWordmark {
            Layout.alignment: Qt.AlignHCenter
            markHeight: 32
            product: "Firewall"
        }
        VLText {
            Layout.alignment: Qt.AlignHCenter
            text: "Welcome to VelmoraVPN Firewall."
            textStyle: VLTextStyle.title3
        }
    }
}
