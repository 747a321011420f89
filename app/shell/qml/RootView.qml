import QtQuick
import Velmora.Design

// Onboarding until the first run is finished, then the main shell.
Rectangle {
    color: VLColor.bgBase

    Loader {
        anchors.fill: parent
        sourceComponent: shell.onboarded ? mainShell : onboarding
    }
    Component {
        id: mainShell
        MainShell {}
    }
    Component {
        id: onboarding
        OnboardingPlaceholder {}
    }
}
