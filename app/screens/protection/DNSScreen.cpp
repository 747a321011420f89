/*
 * Turns the DNS screen's controls into edits of the settings. Each edit copies the current
 * settings from the model, changes the copy and hands it to one common step that stores and sends
 * it. Asking for the proxy again and updating the lists bypass that step, as they change no
 * settings.
 */
#include "app/screens/protection/DNSScreen.hpp"

#include "app/screens/protection/DNSTexts.hpp"

namespace velmora::protection {

DNSScreen::DNSScreen(AppModel& model, std::function<void(bool)> checkLists)
    : model_(model), checkLists_(std::move(checkLists)) {}

void DNSScreen::apply(DNSSettings next) {
    // Must be worked out before setPolicyDNS(), which overwrites the old value it compares with.
    // It is true only for off to on, not for an edit made while filtering is already on.
    const bool turnedOn = next.enabled && !model_.state().policy.dns.enabled;
    model_.setPolicyDNS(next);
    model_.setDNS(std::move(next), turnedOn);
}

void DNSScreen::setFilteringOn(bool on) {
    DNSSettings next = model_.state().policy.dns;
    next.enabled = on;
    apply(std::move(next));
}

void DNSScreen::setCategory(const std::string& id, bool on) {
    apply(withCategory(model_.state().policy.dns, id, on));
}

void DNSScreen::setBlockBypass(bool on) {
    DNSSettings next = model_.state().policy.dns;
    next.blockBypass = on;
    apply(std::move(next));
}

void DNSScreen::askAgain() {
    model_.setDNSProxy();
}

void DNSScreen::updateNow() {
    // Calling an empty std::function throws, so without a callback the button does nothing.
    if (checkLists_) checkLists_(true);
}

void DNSScreen::addDomain() {
    auto next = addTyped(model_.state().policy.dns, newDomain, addTo, model_.now());
    if (!next) {
        model_.showToast(std::string(kNotADomain), Tone::danger);
        return;
    }
    apply(std::move(*next));
    newDomain.clear();
}

void DNSScreen::removeEntry(const std::string& domain, ListKind kind) {
    DNSSettings next = model_.state().policy.dns;
    remove(next, domain, kind);
    apply(std::move(next));
}

void DNSScreen::addFromLookup(const std::string& name, ListKind kind, bool forAnHour) {
    // The time is read once, so the entry's start and its expiry are exactly 3600 seconds apart.
    const Date now = model_.now();
    LookupPlacement placed =
        protection::addFromLookup(model_.state().policy.dns, name, kind,
                                  forAnHour ? std::optional<Date>(now + 3600) : std::nullopt, now);
    apply(std::move(placed.dns));
    model_.showToast(std::move(placed.toast), placed.tone);
}

}  // namespace velmora::protection
