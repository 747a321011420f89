import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Design
import Velmora.App
import Velmora.Screens

// The detail of one app beside the apps list: who signed it, the notice, its permissions, its
// traffic over a window from the history, where it connects with quick rules, its rules and
// the facts of its identity. A new app key starts the detail over (window "24 hours").
Item {
    id: pane

    readonly property QtObject theme: VLTheme.current
    property string appKey

    onAppKeyChanged: scroller.contentY = 0

    AppDetailFace {
        id: detail
        appModel: AppModel
        appKey: pane.appKey
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            width: scroller.width - 8
            spacing: 16

            // Header.
            RowLayout {
                spacing: 14
                Layout.fillWidth: true
                AppIconView {
                    path: detail.header.path || ""
                    bundlePath: detail.header.bundlePath || ""
                    size: 52
                    Layout.preferredWidth: 52
                    Layout.preferredHeight: 52
                    Layout.alignment: Qt.AlignTop
                }
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    VLText {
                        text: detail.header.displayName || ""
                        textStyle: VLScreenText.title2
                        color: VLScreenColor.textPrimary
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    VLText {
                        text: detail.header.trustLabel || ""
                        textStyle: VLScreenText.callout
                        color: VLScreenColor.neutral
                    }
                    TextEdit {
                        text: detail.header.identityLine || ""
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        font: VLScreenText.monoCaption.font
                        color: VLScreenColor.textSecondary
                        selectionColor: pane.theme.accentColor
                        wrapMode: TextEdit.NoWrap
                        clip: true
                        Layout.fillWidth: true
                    }
                }
            }

            // Notice.
            StateBanner {
                visible: detail.notice !== undefined && detail.notice !== null
                tone: visible ? detail.notice.tone : "neutral"
                title: visible ? detail.notice.title : ""
                message: visible ? detail.notice.message : ""
                actionLabel: visible ? detail.notice.actionLabel : undefined
                action: function() { detail.runNoticeAction() }
                Layout.fillWidth: true
            }

            // Permissions.
            VLCard {
                visible: detail.showPermissions
                padding: 18
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    spacing: 14
                    CardTitle { text: "Permissions" }
                    Repeater {
                        model: detail.permissionRows
                        ColumnLayout {
                            required property var modelData
                            required property int index
                            spacing: 14
                            Layout.fillWidth: true
                            RowDivider {
                                visible: index > 0
                                Layout.fillWidth: true
                            }
                            RowLayout {
                                spacing: 16
                                Layout.fillWidth: true
                                DirectionBadge {
                                    direction: modelData.direction
                                    compact: true
                                    Layout.alignment: Qt.AlignVCenter
                                }
                                TitledDetailLabel {
                                    title: modelData.title
                                    detail: modelData.explanation
                                    Layout.fillWidth: true
                                    Layout.leftMargin: -8
                                }
                                VLSegmented {
                                    objectName: "permission-" + modelData.direction
                                    options: detail.permissionOptions
                                    selection: modelData.selection
                                    controlHeight: 32
                                    Layout.leftMargin: -4
                                    onActivated: (value) => detail.setPermission(modelData.direction, value)
                                }
                            }
                        }
                    }
                    VLText {
                        text: detail.footnote
                        textStyle: VLScreenText.caption
                        color: VLScreenColor.textSecondary
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
            }

            // Totals.
            RowLayout {
                spacing: 12
                Layout.fillWidth: true
                Repeater {
                    model: detail.tiles
                    StatTile {
                        required property var modelData
                        label: modelData.label
                        value: modelData.value
                        unit: modelData.unit
                        detail: modelData.detail
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                    }
                }
            }

            // Where it connects.
            VLCard {
                padding: 18
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    spacing: 10
                    RowLayout {
                        Layout.fillWidth: true
                        CardTitle { text: "Where it connects" }
                        Item { Layout.fillWidth: true }
                        VLSegmented {
                            objectName: "historyWindow"
                            options: detail.windowOptions
                            selection: detail.window
                            controlHeight: 32
                            onActivated: (value) => detail.chooseWindow(value)
                        }
                    }
                    Column {
                        visible: detail.destinations.count > 0
                        Layout.fillWidth: true
                        Repeater {
                            model: detail.destinations
                            AppDestinationRow {
                                width: parent.width
                                quickRuleAction: function(key, action) { detail.quickRule(key, action) }
                            }
                        }
                    }
                    VLText {
                        visible: detail.destinationsEmptyText !== ""
                        text: detail.destinationsEmptyText
                        textStyle: VLScreenText.callout
                        color: VLScreenColor.textSecondary
                        topPadding: 10
                        bottomPadding: 10
                    }
                }
            }

            // This app's rules.
            VLCard {
                padding: 18
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    spacing: 10
                    RowLayout {
                        Layout.fillWidth: true
                        CardTitle {
                            text: "Rules for this app"
                            trailing: detail.rulesCount
                        }
                        Item { Layout.fillWidth: true }
                        VLSecondaryButton {
                            objectName: "addRuleButton"
                            text: "Add rule\u2026"
                            onClicked: detail.addRule()
                        }
                    }
                    VLText {
                        visible: detail.rulesEmptyText !== ""
                        text: detail.rulesEmptyText
                        textStyle: VLScreenText.callout
                        color: VLScreenColor.textSecondary
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    Column {
                        visible: detail.rules.count > 0
                        Layout.fillWidth: true
                        Repeater {
                            model: detail.rules
                            AppRuleRow {
                                width: parent.width
                                deleteAction: function(id) { detail.deleteRule(id) }
                            }
                        }
                    }
                }
            }

            // Facts.
            DataList {
                rows: detail.facts
                Layout.fillWidth: true
            }
        }
    }
}
