import QtQuick
import QtQuick.Layouts
import Velmora.Design

// Every shared component in one style, for the gallery pictures. Each sample's objectName
// starts with "sample" so that the test can check that it drew something.
Rectangle {
    id: gallery

    property string styleName: "glass"

    VLTheme.style: styleName
    VLTheme.accent: "frost"
    width: 1200
    height: 1500
    color: VLColor.bgBase

    Flow {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 24

        Column {
            spacing: 12
            width: 360

            PageTitle { objectName: "samplePageTitle"; text: "Overview" }
            SectionLabel { objectName: "sampleSectionLabel"; text: "Recent activity" }
            VLCard {
                objectName: "sampleCard"
                width: 360
                padding: 16
                Column {
                    spacing: 8
                    CardTitle { text: "Traffic"; trailing: "last minute" }
                    VLText { text: "Body text in the scale's body style."; textStyle: VLTextStyle.body; color: VLColor.textTertiary }
                }
            }
            VLCard {
                objectName: "sampleHeroCard"
                width: 360
                padding: 16
                hero: true
                Column {
                    spacing: 6
                    StatusHeadline { text: "Protected"; size: 32; color: VLColor.textPrimary }
                    VLText { text: "Every connection follows your rules."; textStyle: VLTextStyle.callout; color: VLColor.textTertiary }
                }
            }
            VelmoraWordmark { objectName: "sampleWordmark"; markHeight: 24; product: "Firewall" }
            VelmoraWordmark { objectName: "sampleWordmarkText"; markHeight: 24; product: "Firewall"; logoAvailable: false }
        }

        Column {
            spacing: 12
            width: 360

            Row {
                spacing: 10
                VLPrimaryButton { objectName: "samplePrimary"; text: "Allow" }
                VLSecondaryButton { objectName: "sampleSecondary"; text: "Block" }
                VLPrimaryButton { text: "Disabled"; enabled: false }
                VLLinkButton { objectName: "sampleLink"; text: "Review"; anchors.verticalCenter: parent.verticalCenter }
            }
            Flow {
                width: 360
                spacing: 8
                StatusChip { objectName: "sampleChip"; label: "Allowed"; tone: "secure" }
                StatusChip { label: "Attention"; tone: "warning"; tinted: true }
                StatusChip { label: "Danger"; tone: "danger"; tinted: true }
                StatusChip { label: "Info"; tone: "info"; tinted: true }
                StatusChip { label: "Neutral"; tone: "neutral"; tinted: true }
                VerdictChip { objectName: "sampleVerdict"; verdict: "blocked" }
                VerdictChip { verdict: "pending" }
            }
            Row {
                spacing: 8
                DirectionBadge { objectName: "sampleDirection"; direction: "outbound" }
                DirectionBadge { direction: "inbound" }
                DirectionBadge { direction: "outbound"; compact: true }
                DirectionBadge { direction: "inbound"; compact: true }
            }
            Column {
                spacing: 4
                RouteLabel { objectName: "sampleRoute"; scope: "internet"; route: "tunnel" }
                RouteLabel { scope: "internet"; route: "direct" }
                RouteLabel { scope: "localNetwork"; route: "direct" }
                RouteLabel { scope: "loopback"; route: "unknown" }
            }
            StateBanner {
                objectName: "sampleBanner"
                width: 360
                tone: "warning"
                title: "Rules are paused"
                message: "Every app may connect until you resume your rules."
                actionLabel: "Resume"
                action: function() {}
                dismissAction: function() {}
            }
            StateBanner {
                width: 360
                tone: "secure"
                title: "Protected"
                message: "The firewall is running."
            }
            VLSegmented {
                objectName: "sampleSegmented"
                selection: "all"
                options: [ { value: "all", title: "All" }, { value: "allowed", title: "Allowed" },
                           { value: "blocked", title: "Blocked" } ]
                controlHeight: 32
            }
            VLSegmented {
                mono: true
                selection: 2
                options: [ { value: 1, title: "Once" }, { value: 2, title: "1 hour" }, { value: 3, title: "Always" } ]
            }
            VLSearchField { objectName: "sampleSearch"; width: 360; prompt: "Search apps"; shortcutHint: "Ctrl F" }
            VLSearchField { width: 360; prompt: "Search"; text: "firefox" }
        }

        Column {
            spacing: 12
            width: 360

            Row {
                spacing: 8
                ShieldOrb { objectName: "sampleOrb"; size: 120; firewallState: "active"; reduceMotion: true }
                ShieldOrb { size: 120; firewallState: "paused"; reduceMotion: true }
            }
            Row {
                spacing: 8
                ShieldOrb { size: 100; firewallState: "off"; reduceMotion: true }
                ShieldOrb { size: 100; firewallState: "notRunning"; reduceMotion: true }
                ShieldOrb { size: 100; firewallState: "lockdown"; reduceMotion: true }
            }
            RowLayout {
                width: 360
                spacing: 10
                StatTile { objectName: "sampleTile"; Layout.fillWidth: true; label: "Allowed"; value: "1,204"; primary: true; detail: "today" }
                StatTile { Layout.fillWidth: true; label: "Blocked"; value: "37"; tone: "danger" }
                StatTile { Layout.fillWidth: true; label: "Down"; value: "2.4"; unit: "Mb/s"; tone: "neutral" }
            }
            ThroughputChart {
                objectName: "sampleChart"
                width: 360
                height: 110
                down: [1000, 40000, 120000, 90000, 300000, 250000, 180000, 420000, 380000, 200000]
                up: [500, 5000, 20000, 15000, 60000, 30000, 25000, 40000, 90000, 45000, 30000, 10000]
            }
            DataList {
                objectName: "sampleDataList"
                width: 360
                rows: [ { label: "Address", value: "93.184.216.34" }, { label: "Port", value: "443" },
                        { label: "Verdict", value: "Blocked", tone: "danger" }, { label: "Route", value: "Through VelmoraVPN", tone: "secure" } ]
            }
            RowDivider { width: 360 }
            VLToggleRow { objectName: "sampleToggle"; width: 360; title: "Block new apps"; subtitle: "New programs are blocked until you allow them."; isOn: true }
            VLToggleRow { width: 360; title: "Notify me" }
            Row {
                spacing: 10
                AppIconView { objectName: "sampleAppIcon"; path: "Unknown"; size: 32 }
                VLIconView { icon: "overview"; size: 22; color: VLColor.textPrimary }
                VLIconView { icon: "lock"; size: 22; color: VLTheme.current.accentColor }
            }
            EmptyStateView { objectName: "sampleEmpty"; width: 360; icon: "search"; text: "No connections match your search."; actionLabel: "Clear search"; action: function() {} }
        }

        // All 33 icons.
        Grid {
            objectName: "sampleIcons"
            columns: 11
            spacing: 10
            Repeater {
                model: ["overview", "connections", "apps", "rules", "history", "vpn", "settings", "search",
                        "check", "alert", "close", "chevronRight", "chevronDown", "chevronLeft", "lock",
                        "power", "outbound", "inbound", "pause", "lan", "globe", "shieldCheck", "orbShield",
                        "badgeOK", "badgeError", "badgeWarning", "reconnect", "plus", "trash", "importIcon",
                        "export", "eye", "key"]
                delegate: VLIconView { required property string modelData; icon: modelData; size: 22; color: VLColor.textSecondary }
            }
        }
    }
}
