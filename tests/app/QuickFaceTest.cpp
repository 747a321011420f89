// The Qt face's platform pieces offscreen: the main queue on the event loop, the preferences in
// an INI file, and bringing the main window forward.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <thread>

#include "MainQueue.hpp"
#include "QtDesktopWindows.hpp"
#include "SettingsPreferenceStore.hpp"
#include "app/core/Openers.hpp"

namespace velmora {
namespace {

// A second thread posts 100 numbered jobs and then one blocking job. The order vector needs no
// lock as long as the queue runs every job on the GUI thread; offGui is atomic because a job that
// broke this rule would write it from elsewhere.
TEST(MainQueue, JobsFromAnyThreadRunOnTheGuiThreadInTheOrderPosted) {
    auto queue = MainQueue::create();
    EXPECT_TRUE(queue->isCurrent());
    std::vector<int> order;
    std::atomic<bool> offGui{false};
    std::thread poster([&] {
        EXPECT_FALSE(queue->isCurrent());
        for (int i = 0; i < 100; ++i)
            queue->async([&, i] {
                if (QThread::currentThread() != qApp->thread()) offGui = true;
                order.push_back(i);
            });
        int fromSync = 0;
        // The job writes to a local of the poster thread by reference, which works because sync()
        // returns only after the job has run.
        queue->sync([&] { fromSync = 1; });  // waits for the GUI thread
        EXPECT_EQ(fromSync, 1);
    });
    // Posted jobs run only while this thread turns its event loop. qWaitFor does that until the
    // condition holds or ten seconds have passed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 100; }, 10000));
    poster.join();
    EXPECT_FALSE(offGui);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);

    int inline_ = 0;
    // The caller is the very thread that would run the job, so posting it and waiting would never
    // end.
    queue->sync([&] { inline_ = 1; });  // on the GUI thread: at once
    EXPECT_EQ(inline_, 1);
}

TEST(MainQueue, DelaysAndTimersRunOnTheEventLoopAndACancelledOneNever) {
    auto queue = MainQueue::create();
    bool delayed = false, cancelledRan = false;
    int ticks = 0;
    queue->asyncAfter(0.02, [&] { delayed = true; });
    // Cancelled before the event loop has turned, so it had no chance to run. Its delay is shorter
    // than the 0.02 above, so a failed cancel would show by the time delayed is true.
    auto pending = queue->asyncAfterCancellable(0.01, [&] { cancelledRan = true; });
    pending->cancel();
    auto timer = queue->timer(0.01, 0.01, [&] { ++ticks; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return delayed && ticks >= 3; }, 10000));
    // The count is noted right after the cancel and the loop then turns for another 60 ms, in
    // which a timer still alive would raise it.
    timer->cancel();
    const int stopped = ticks;
    QTest::qWait(60);
    EXPECT_EQ(ticks, stopped);
    EXPECT_FALSE(cancelledRan);

    bool fired = false;
    // The counterpart to the cancelled job: the same call left alone does fire, so the silence
    // above came from cancel().
    auto kept = queue->asyncAfterCancellable(0.01, [&] { fired = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 10000));
}

// Each test gets a directory of its own, removed with the fixture. Stores opened within one test
// share the same file, and no other test sees it.
class SettingsStoreTest : public ::testing::Test {
  protected:
    QString path() const { return dir_.filePath(QStringLiteral("prefs.ini")); }
    QTemporaryDir dir_;
};

// The inner block destroys the first store before a second one opens the same path, so the values
// have to outlive the object that wrote them.
TEST_F(SettingsStoreTest, ValuesKeepTheirTypesAcrossReopeningAndDefaultsAnswerOtherwise) {
    {
        SettingsPreferenceStore store(path());
        // Nothing is stored yet, so these answers are built-in defaults. A key without a default
        // gives nullopt, which keeps "never set" apart from false.
        EXPECT_EQ(store.boolValue("fw.notify.newApps"), true);
        EXPECT_EQ(store.boolValue("fw.notify.blocked"), false);
        EXPECT_EQ(store.stringValue("vl.popoverStyle"), "follow");
        EXPECT_EQ(store.boolValue("fw.onboarded"), std::nullopt);
        store.set("fw.onboarded", true);
        store.set("fw.notify.newApps", false);
        store.set("fw.dns.version", std::int64_t{42});
        // A quarter is exact in binary, so the equality check after reopening fails if the text in
        // the file loses any digits.
        store.set("fw.dns.lastCheck", 1800000000.25);
        store.set("fw.dns.sha.telemetry", std::string("ab"));
        store.set("vl.style", std::string("signal"));
        store.set("fw.pendingNewAppMode", std::string("true"));  // text, whatever it says
    }
    SettingsPreferenceStore store(path());
    EXPECT_EQ(store.boolValue("fw.onboarded"), true);
    EXPECT_EQ(store.boolValue("fw.notify.newApps"), false);
    EXPECT_EQ(store.intValue("fw.dns.version"), 42);
    EXPECT_EQ(store.doubleValue("fw.dns.lastCheck"), 1800000000.25);
    EXPECT_EQ(store.stringValue("fw.dns.sha.telemetry"), "ab");
    EXPECT_EQ(store.stringValue("vl.style"), "signal");
    EXPECT_EQ(store.stringValue("fw.pendingNewAppMode"), "true");
    // Removing a stored value uncovers the default again: "signal" goes and "glass" answers, not
    // nullopt.
    store.remove("vl.style");
    EXPECT_EQ(store.stringValue("vl.style"), "glass");
}

TEST_F(SettingsStoreTest, AValueOfAnotherTypeReadsAsAbsent) {
    {
        // Writes text past the store, straight into its file. QSettings flushes when it is
        // destroyed, so the block must end before the store opens.
        QSettings raw(path(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("fw.onboarded"), QStringLiteral("yes"));
        raw.setValue(QStringLiteral("fw.dns.version"), QStringLiteral("7.5"));
        raw.setValue(QStringLiteral("fw.dns.lastCheck"), QStringLiteral("yesterday"));
        raw.setValue(QStringLiteral("fw.notify.blocked"), QStringLiteral("1"));
    }
    SettingsPreferenceStore store(path());
    EXPECT_EQ(store.boolValue("fw.onboarded"), std::nullopt);
    EXPECT_EQ(store.stringValue("fw.onboarded"), "yes");
    EXPECT_EQ(store.intValue("fw.dns.version"), std::nullopt);
    EXPECT_EQ(store.doubleValue("fw.dns.lastCheck"), std::nullopt);
    // This key has a default of false, yet a stored value that does not fit hides it: "1" is not
    // taken as true, and the answer is nullopt. Callers need their own fallback, as on the next
    // line.
    EXPECT_EQ(store.boolValue("fw.notify.blocked"), std::nullopt);
    EXPECT_EQ(store.boolValue("fw.notify.blocked").value_or(false), false);

    store.set("fw.notify.killSwitch", std::int64_t{1});  // the wrong type, written anyway
    EXPECT_EQ(store.boolValue("fw.notify.killSwitch"), std::nullopt);
}

// A change is reported twice over, by the Qt signal and by the observer callback, both carrying
// the key. Removing counts as a change like setting does, hence two of each.
TEST_F(SettingsStoreTest, EveryChangeIsSignalledAndObserved) {
    SettingsPreferenceStore store(path());
    QSignalSpy spy(&store, &SettingsPreferenceStore::changed);
    std::vector<std::string> observed;
    store.observe([&](const std::string& key) { observed.push_back(key); });
    store.set("vl.accent", std::string("teal"));
    store.remove("vl.accent");
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("vl.accent"));
    EXPECT_EQ(observed, (std::vector<std::string>{"vl.accent", "vl.accent"}));
}

TEST(DesktopWindows, TheFirstOrdinaryWindowIsBroughtForwardAndToolWindowsAreSkipped) {
    // The opener is shared by the whole process. Clearing it leaves showMainWindow() to find a
    // window by itself.
    mainWindowOpener() = nullptr;
    QWindow panel;
    panel.setFlags(Qt::Tool | Qt::FramelessWindowHint);
    // create() makes the native window without showing it, so only showMainWindow() can make one
    // visible. The tool window comes first, so taking simply the first window would fail.
    panel.create();
    QWindow main;
    main.create();
    EXPECT_FALSE(QtDesktopWindows::canBecomeMain(panel));
    EXPECT_TRUE(QtDesktopWindows::canBecomeMain(main));
    showMainWindow();
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(panel.isVisible());
}

}  // namespace
}  // namespace velmora

// Qt picks its platform plugin while QGuiApplication is constructed, so the variable has to be set
// before that; offscreen needs no display. The application must outlive the tests, which use its
// event loop and screen.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
