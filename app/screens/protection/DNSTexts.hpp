#pragma once
// What the DNS filtering screen shows: the status chip, the status figures, the blocklist rows
// and the update button. Pure functions of the app model's state and the blocklist updater's
// published values; every text in the Linux wording.

#include <optional>
#include <string>
#include <vector>

#include "app/core/AppState.hpp"
#include "app/design/Tone.hpp"

namespace velmora::protection {

// One label and value of a DataList; no tone means the normal value colour.
struct DataRowText {
    std::string label;
    std::string value;
    std::optional<Tone> tone;
};

// What the screen reads of the blocklist updater.
struct BlocklistState {
    bool updating = false;
    std::optional<Date> lastCheck;
    std::optional<std::string> lastError;
};

std::string dnsStatusLabel(const AppState& state);
Tone dnsStatusTone(const AppState& state);
// "Ask again" is offered while the policy's switch is on and the proxy configuration is off.
bool dnsAskAgainShown(const AppState& state);
// "DNS server", "Lookups today", "Blocked today", "Lists updated".
std::vector<DataRowText> dnsStatusRows(const AppState& state, const BlocklistState& lists,
                                       Date now);

struct CategoryRow {
    std::string id;  // the list id
    std::string title;
    std::string subtitle;  // the description and how many domains the installed list holds
    bool on = false;
    bool last = false;  // no divider after it
};
std::vector<CategoryRow> dnsCategoryRows(const AppState& state);
// The settings with the category switched: every occurrence removed, appended again when on.
DNSSettings withCategory(DNSSettings dns, const std::string& id, bool on);

std::string updateButtonLabel(const BlocklistState& lists);
bool updateButtonEnabled(const AppState& state, const BlocklistState& lists);

// Fixed texts of the screen.
namespace dnsTexts {
std::string subtitle();
std::string statusTitle();
std::string proxyNote();
std::string bypassTitle();
std::string bypassSubtitle();
std::string bannerTitle();
std::string bannerMessage();
}  // namespace dnsTexts

}  // namespace velmora::protection
