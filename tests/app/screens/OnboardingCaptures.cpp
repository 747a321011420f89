// Every page of the first run in both styles, and the install page's failure line.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "app/screens/history-settings/quick/OnboardingFace.hpp"
#include "screens/ScreenFixture.hpp"
#include "screens/SceneSearch.hpp"

namespace velmora::testing {
namespace {

// One fixture serves both passes, so the section, the onboarded flag and the extension status left
// by the glass pass are still there when the signal pass starts. The top of the loop puts each of
// them back before anything is captured.
TEST(OnboardingCaptures, EveryPageInBothStyles) {
    ScreenFixture screens(emptySnapshot());
    const char* pages[] = {"welcome", "install", "mode", "notifications"};
    const char* expected[] = {"See where your computer connects.", "Install the firewall",
                              "When an app connects for the first time", "Stay in the loop"};
    // Each style starts from the fresh installation's status: the failure posted below for the
    // first style must not show on the second style's pages.
    const ExtensionStatus fresh = screens.harness.state().extStatus;
    for (const QString& style : {QStringLiteral("glass"), QStringLiteral("signal")}) {
        SCOPED_TRACE(style.toStdString());
        screens.harness.extensions.post(fresh);
        screens.harness.run();
        screens.setStyle(style);
        screens.harness.model->setOnboarded(false);
        screens.showSection(AppSection::overview);
        QQuickWindow* window = screens.shell->mainWindow();
        // Searched for again in each pass. The assertion ends the whole test when nothing is
        // found, because the pointer is used right below.
        auto* face = findInScene<OnboardingFace>(window);
        ASSERT_TRUE(face);
        // The step is both the index into the two arrays and the number in the heading: step 1
        // must show "STEP 1 OF 3", while step 0, the welcome page, must show no "STEP 0 OF 3".
        for (int step = 0; step < 4; ++step) {
            face->go(step);
            QTest::qWait(600);  // the page's fade
            saveAndCheck(window->grabWindow(), window,
                         style + "-onboarding-" + QString::fromLatin1(pages[step]));
            const QStringList texts = visibleTexts(window);
            EXPECT_TRUE(texts.contains(QString::fromUtf8(expected[step]))) << pages[step];
            EXPECT_EQ(texts.contains(QStringLiteral("STEP %1 OF 3").arg(step)), step > 0);
        }
        face->go(1);
        screens.harness.extensions.post(
            ExtensionStatus::failed("Restart your computer to finish installing the firewall."));
        screens.harness.run();
        QTest::qWait(600);
        saveAndCheck(window->grabWindow(), window, style + "-onboarding-install-failed");
        EXPECT_TRUE(visibleTexts(window).contains(
            "Restart your computer to finish installing the firewall."));
        // Finishing leaves onboarded true, which is why the next pass has to set it to false
        // before it looks for the face.
        face->go(3);
        face->finish();
        screens.harness.run();
        QTest::qWait(200);
        EXPECT_TRUE(screens.harness.state().onboarded);
    }
}

}  // namespace
}  // namespace velmora::testing
