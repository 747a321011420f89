// The openers of the main window and of the system's approval step.
#include <gtest/gtest.h>

#include "app/core/Openers.hpp"
#include "support/FakeExtensionManager.hpp"

namespace velmora {
namespace {

// Keeps the calls in one list, so that their order can be checked as well as their number.
struct RecordingWindows final : DesktopWindows {
    std::vector<std::string> calls;
    bool hasWindow = true;
    void activateApp() override { calls.push_back("activate"); }
    bool bringForwardFirstMainWindow() override {
        calls.push_back("window list");
        return hasWindow;
    }
};

TEST(Openers, TheMainWindowComesThroughTheOpenerOnceItIsSet) {
    RecordingWindows windows;
    // The opener is shared by the whole process, so the test sets its own starting point.
    mainWindowOpener() = nullptr;
    showMainWindow(windows);
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"activate", "window list"}));

    int opened = 0;
    mainWindowOpener() = [&] { ++opened; };
    windows.calls.clear();
    showMainWindow(windows);
    EXPECT_EQ(opened, 1);
    // With an opener set, the window list isn't consulted at all.
    EXPECT_EQ(windows.calls, std::vector<std::string>{"activate"});
    // The lambda refers to a local variable, so it must not outlive this test.
    mainWindowOpener() = nullptr;
}

TEST(Openers, OpeningTheApprovalStepSubmitsTheActivationAgain) {
    testing::FakeExtensionManager manager;
    openSystemSettings(manager);
    // Exactly one request, and it is an activation.
    EXPECT_EQ(manager.activations, std::vector<bool>{true});
}

}  // namespace
}  // namespace velmora
