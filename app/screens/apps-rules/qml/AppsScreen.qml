import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design
import Velmora.App
import Velmora.Screens

// The apps screen: every app the filter has seen, narrowed by a filter and a search, beside
// the detail of the selected app (or of the first listed one). The search and the filter are
// the screen's own and start over on every visit; the selection lives in the app model.
Item {
    id: screen

    readonly property QtObject theme: VLTheme.current

    AppsScreenFace {
        id: face
        appModel: AppModel
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 16

        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            PageTitle { text: "Apps" }
            VLText {
                text: "Choose what each app may do. VelmoraVPN is always allowed so your VPN can connect."
                textStyle: VLScreenText.callout
                color: VLScreenColor.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }

        RowLayout {
            spacing: 16
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                spacing: 10
                Layout.preferredWidth: 340
                Layout.maximumWidth: 340
                Layout.fillHeight: true
                Layout.alignment: Qt.AlignTop

                VLSearchField {
                    objectName: "appsSearch"
                    prompt: "Find an app"
                    Layout.fillWidth: true
                    onTextChanged: face.query = text
                }
                VLSegmented {
                    objectName: "appsFilter"
                    options: face.filterOptions
                    selection: face.filter
                    controlHeight: 32
                    Layout.fillWidth: true
                    onActivated: (value) => face.filter = value
                }
                ListSurface {
                    id: appsCard
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    ListView {
                        id: list
                        objectName: "appsList"
                        anchors.fill: parent
                        // The card's rounded corners stay clear of the rows.
                        anchors.topMargin: appsCard.cornerClearance
                        anchors.bottomMargin: appsCard.cornerClearance
                        clip: true
                        model: face.apps
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollIndicator.vertical: ScrollIndicator {}
                        delegate: AppListRow {
                            width: list.width
                            onClicked: face.select(key)
                        }
                    }
                }
                VLText {
                    visible: face.emptyText !== ""
                    text: face.emptyText
                    textStyle: VLScreenText.caption
                    color: VLScreenColor.textSecondary
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                EmptyStateView {
                    anchors.centerIn: parent
                    visible: face.detailKey === ""
                    icon: "apps"
                    text: "Pick an app to see where it connects and set what it's allowed to do."
                }
                AppDetailPane {
                    anchors.fill: parent
                    visible: face.detailKey !== ""
                    appKey: face.detailKey
                }
            }
        }
    }
}
