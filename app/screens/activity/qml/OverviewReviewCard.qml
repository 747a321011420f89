import QtQuick
import QtQuick.Layouts
import Velmora.Design

// "Needs your review": up to four apps, changed ones first, with the count of everything that
// waits beside the title.
VLCard {
    id: card

    required property QtObject face

    padding: 18

    contentItem: ColumnLayout {
        spacing: 10

        CardTitle {
            text: "Needs your review"
            trailing: String(card.face.reviewCount)
        }
        Repeater {
            model: card.face.reviews
            OverviewReviewRow {
                required property var row
                Layout.fillWidth: true
                entry: row
                onBlock: (appKey) => card.face.blockApp(appKey)
                onAllow: (appKey) => card.face.allowApp(appKey)
                onReview: (appKey) => card.face.reviewApp(appKey)
            }
        }
        VLLinkButton {
            text: "Review all apps"
            onClicked: card.face.openSection("apps")
        }
    }
}
