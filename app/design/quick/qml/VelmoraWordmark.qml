import QtQuick
import Velmora.Design

// The maker's mark: the logo (or, without one, the text "VELMORA VPN") and an optional
// product name beside it. One element for assistive technologies.
Item {
    id: root

    property real markHeight: 24
    property var product: undefined
    property bool logoAvailable: VLDesign.hasLogo
    readonly property bool hasProduct: product !== undefined && product !== null

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: "VelmoraVPN " + (hasProduct ? String(product) : "")

    Row {
        id: row
        spacing: 8

        Image {
            objectName: "wordmarkLogo"
            visible: root.logoAvailable
            anchors.verticalCenter: parent.verticalCenter
            source: root.logoAvailable ? VLDesign.logoSource : ""
            height: root.markHeight
            sourceSize.height: root.markHeight * 2
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Text {
            objectName: "wordmarkText"
            visible: !root.logoAvailable
            anchors.verticalCenter: parent.verticalCenter
            text: "VELMORA VPN"
            textFormat: Text.PlainText
            // Fractional sizes are kept: a 25-point mark gets a 19.5-point text.
            font: VLDesign.font("Inter", root.markHeight * 0.78, Font.ExtraBold, root.markHeight * 0.02)
            color: VLColor.textPrimary
        }
        Text {
            objectName: "wordmarkProduct"
            visible: root.hasProduct
            anchors.verticalCenter: parent.verticalCenter
            text: root.hasProduct ? String(root.product) : ""
            textFormat: Text.PlainText
            font: VLDesign.font("Inter", root.markHeight * 0.62, Font.DemiBold)
            color: VLColor.textTertiary
        }
    }
}
