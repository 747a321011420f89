// The Linux wording table and the texts it is applied to.
#include <gtest/gtest.h>

#include "model/AppIdentity.hpp"
#include "model/PlatformWording.hpp"

namespace velmora {
namespace {

// Longer phrases must win over the shorter ones inside them: "Mac App Store" becomes "App store",
// and "essential Apple network service" gets "system" where "Apple" alone gives "Debian". "Apple"
// is replaced only as the whole text, which is why "Apple Music" stays.
TEST(LinuxWording, EachPhraseIsReplacedInItsSentence) {
    struct Case {
        const char* mac;
        const char* onLinux;
    };
    const Case cases[] = {
        {"Remove the firewall from this Mac?", "Remove the firewall from this computer?"},
        {"This Mac", "This computer"},
        {"Restart your Mac to finish installing the firewall.",
         "Restart your computer to finish installing the firewall."},
        {"macOS kernel", "Linux kernel"},
        {"macOS (kernel)", "Linux (kernel)"},
        {"Apple", "Debian"},
        {"Signed by Apple", "Part of Debian"},
        {"DNS is an essential Apple network service, so it's always allowed.",
         "DNS is an essential system network service, so it's always allowed."},
        {"Mac App Store", "App store"},
        {"Allow the firewall in System Settings \u203A General \u203A Login Items & Extensions.",
         "Allow the firewall in the system's authentication dialog."},
        {"Waiting for macOS approval", "Waiting for approval"},
        {"macOS didn't allow that: no.", "The system didn't allow that: no."},
        {"Show in Finder", "Show in Files"},
        {"Move VelmoraVPN Firewall to your Applications folder to install it.",
         "Install VelmoraVPN Firewall to /usr to install it."},
        {"The filter is being removed. You can now move the app to the Bin.",
         "The filter is being removed. You can now remove the app."},
        {"Search (\u2318K)", "Search (Ctrl+K)"},
        // A whole-text row changes only the whole text; other texts pass unchanged.
        {"Apple Music", "Apple Music"},
        {"Trust Apple software", "Trust Debian software"},
        {"Not signed", "Not signed"},
    };
    for (const auto& c : cases) EXPECT_EQ(linuxWording(c.mac), c.onLinux) << c.mac;
    // The second argument is the install prefix named in place of the Applications folder. The
    // rows above leave it out and get "/usr".
    EXPECT_EQ(
        linuxWording("Move VelmoraVPN Firewall to the Applications folder first.", "/opt/velmora"),
        "Install VelmoraVPN Firewall to /opt/velmora first.");
}

// Only the label is translated; the signer keeps its stored value, such as SignerKind::apple for
// the label "Debian".
TEST(LinuxWording, TrustLabelsUseTheLinuxWordsAndStoredValuesStay) {
    AppIdentity id;
    id.signer = SignerKind::apple;
    EXPECT_EQ(id.trustLabel(), "Debian");
    id.signer = SignerKind::appStore;
    EXPECT_EQ(id.trustLabel(), "App store");
    // The signer is still appStore here, so this team ID takes precedence over the store label. It
    // stays set for the next check as well, where the kernel signer in turn takes precedence over
    // it.
    id.teamID = "K8RW2TF417";
    EXPECT_EQ(id.trustLabel(), "VelmoraVPN (verified)");
    id.signer = SignerKind::kernel;
    EXPECT_EQ(id.trustLabel(), "Linux kernel");
    // A label that has no Linux wording passes through unchanged.
    EXPECT_EQ(linuxLabel("Identified developer"), "Identified developer");
}

}  // namespace
}  // namespace velmora
