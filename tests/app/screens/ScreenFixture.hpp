#pragma once
// The app's windows over a model fed by recorded service state, for the screenshot run: the
// shell made as the program makes it, on the in-memory link, so every section and the popover
// can be shown with the same data in both styles.

#include <QImage>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <memory>

#include "app/core/quick/QuickAppModel.hpp"
#include "app/shell/Shell.hpp"
#include "support/ModelHarness.hpp"

namespace velmora::testing {

struct ScreenFixture {
    explicit ScreenFixture(const FilterSnapshot& snapshot);
    ~ScreenFixture();

    void setStyle(const QString& style);
    // Shows the main window at `section` and waits for it to be drawn.
    QImage showSection(AppSection section);
    QImage showPopover();

    ModelHarness harness;
    // The screens' AppModel singleton over the harness's model, made before the windows.
    std::unique_ptr<QuickAppModel> quick;
    std::unique_ptr<Shell> shell;
};

// The texts of every visible item under the window's content, in tree order.
QStringList visibleTexts(QQuickWindow* window);
// Where PNGs go: the build tree's tests/screens (VELMORA_SCREENS_DIR).
QString screensDirectory();
// Saves the image and checks that it has the window's size and is not one colour.
void saveAndCheck(const QImage& image, QQuickWindow* window, const QString& name);

// A day of a busy machine: hundreds of apps, thousands of connections, apps to review, one
// that changed, DNS filtering on a profile.
FilterSnapshot busySnapshot();
// A fresh installation: nothing seen yet.
FilterSnapshot emptySnapshot();
// The service's answer to a history query over the snapshot's records, apps and look-ups, as
// its history database would give it: filtered, newest first, totals by app.
HistoryResult historyOf(const FilterSnapshot& snapshot, const HistoryQuery& query);

// The protection screens' share of the busy day: known networks, the DNS lists and servers,
// the user's own lists, the tunnel's details and the VPN's components.
void addProtectionState(FilterSnapshot& s);

}  // namespace velmora::testing
