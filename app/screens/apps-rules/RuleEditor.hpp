#pragma once
// The rule editor's form and rules: the working copy of the rule, the destination, port and
// expiry fields filled from it once, the rule built back from them, validation, the title, the
// app choices, the profile checkboxes and saving. Times come in as `now`; nothing here talks to
// the service.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "filter/engine/UntilText.hpp"
#include "model/FirewallRule.hpp"
#include "model/NetworkProfile.hpp"
#include "model/ObservedState.hpp"

namespace velmora::screens {

VELMORA_ENUM(RemoteKind, any, host, domain, ip, cidr, local)
VELMORA_ENUM(PortKind, any, single, range)
// `keep` leaves a temporary rule's end where it is; it is offered only while the rule that was
// opened ends in the future.
VELMORA_ENUM(RuleExpiry, keep, never, five, hour, day)

std::string remoteKindTitle(RemoteKind kind);
// The destination field's placeholder; empty for the kinds without a field.
std::string remoteKindPlaceholder(RemoteKind kind);
bool remoteKindHasText(RemoteKind kind);
bool remoteKindShowsHostHint(RemoteKind kind);
std::string hostHint();
std::string portKindTitle(PortKind kind);

struct AppChoice {
    std::optional<std::string> key;  // absent: every app
    std::string name;
    friend bool operator==(const AppChoice&, const AppChoice&) = default;
};

// Reads a port as typed: an optional sign and decimal digits that fit 64 bits, else 0.
std::int64_t readPort(const std::string& text);

class RuleEditorForm {
  public:
    // The form of an editor opened on `rule` at `now`: the fields filled from the rule once.
    RuleEditorForm(FirewallRule rule, Date now, const LocalCalendar& calendar);

    FirewallRule rule;  // the working copy: app, direction, protocol, action, profiles, note
    RemoteKind remoteKind = RemoteKind::any;
    std::string remoteText;
    PortKind portKind = PortKind::any;
    std::string portA;
    std::string portB;
    RuleExpiry expiry = RuleExpiry::never;

    // The expiry choices in order, with their titles ("Keep current end (until 14:05)" first
    // when the opened rule ends in the future).
    const std::vector<RuleExpiry>& expiryChoices() const { return expiryChoices_; }
    std::string expiryTitle(RuleExpiry choice) const;

    // The rule made from the fields at `now`.
    FirewallRule buildRule(Date now) const;
    // The first problem of the built rule, or nothing.
    std::optional<std::string> message(Date now) const;
    std::string summary(Date now) const;
    // The rule handed to `save`: built, built-in provenance turned into the user's, modified now.
    FirewallRule savedRule(Date now) const;

    // "Edit rule" when the policy holds a rule with this id, else "New rule".
    std::string title(const std::vector<FirewallRule>& policyRules) const;
    // "Port on this Mac" (in Linux wording) for an inbound rule, else "Port".
    std::string portRowTitle() const;
    std::string scopeLine() const;

    std::vector<AppChoice> appChoices(
        const std::unordered_map<std::string, AppProfile>& apps) const;
    // Picks an entry of the App menu: its key, and the name, path and code hash of the known
    // app with that key (all absent when none has it).
    void pickApp(const std::optional<std::string>& key,
                 const std::unordered_map<std::string, AppProfile>& apps);
    // Sets the rule's app from a program chosen on disk.
    void setApp(const AppIdentity& identity);

    bool profileTicked(const std::string& profileID) const;
    void setProfileTicked(const std::string& profileID, bool ticked,
                          const std::vector<NetworkProfile>& profiles);

  private:
    std::optional<Date> openedEnd_;  // the end the rule had when opened, while still ahead
    std::string openedEndText_;
    std::vector<RuleExpiry> expiryChoices_;
};

// What choosing a program on disk leads to: the app set, or a toast and no change.
struct ChosenAppOutcome {
    bool changed = false;
    std::string toast;      // empty: no toast
    bool toastIsDanger = false;
};
ChosenAppOutcome chooseApp(RuleEditorForm& form, const std::optional<AppIdentity>& identity);

}  // namespace velmora::screens
