/*
 * Reads the app model and the preferences into Qt strings, maps and lists, and carries clicks back
 * as model calls, extension activation or signals. The getters keep no copies: they read the
 * present state, hand plain values to free functions and convert the answer. Both observers feed
 * the one changed signal, so an action never updates a property itself; its effect returns through
 * the model. Actions meant to bring up the window set the section first and emit the request last.
 */
#include "app/shell/ShellPresenter.hpp"

#include "app/core/AppModel.hpp"
#include "app/core/DerivedViews.hpp"
#include "app/core/ModelLabels.hpp"
#include "app/core/PreferenceKeys.hpp"
#include "app/design/Formatters.hpp"
#include "app/design/VLTheme.hpp"
#include "app/shell/PopoverPresenter.hpp"
#include "app/shell/ShellBanner.hpp"
#include "app/shell/ShellNavigation.hpp"

namespace velmora {

namespace {

// Takes the length explicitly, so the view needs no terminating null. The QString owns its copy,
// so a temporary std::string may be passed in.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Looks up the policy's profile by the current network's profileID. An empty result means no
// profile, which profileText() and popover() show as empty text.
std::optional<NetworkProfile> currentProfile(const AppState& state) {
    return state.policy.profile(state.network.profileID);
}

}  // namespace

// The three references are kept but not owned, so the model, the extension manager and the
// preferences must outlive the presenter.
ShellPresenter::ShellPresenter(AppModel& model, ExtensionManager& extensions,
                               PreferenceStore& preferences, QObject* parent)
    : QObject(parent), model_(model), extensions_(extensions), preferences_(preferences) {
    // Which field changed is ignored: any report makes QML read every property again, so a new
    // getter over model state needs no wiring here.
    model_.observe([this](ModelField) { emit changed(); });
    preferences_.observe([this](const std::string& key) {
        // These are the keys that style(), accent() and popoverStyle() read. A getter that reads
        // another preference needs its key here, or its bindings go stale.
        if (key == prefkeys::style || key == prefkeys::accent || key == prefkeys::popoverStyle)
            emit changed();
    });
}

ShellPresenter::~ShellPresenter() = default;

bool ShellPresenter::onboarded() const { return model_.state().onboarded; }

// The stored text goes through the enum and back, so QML gets only names of real styles; text that
// styleFromRaw() does not know becomes glass.
QString ShellPresenter::style() const {
    auto stored = preferences_.stringValue(prefkeys::style);
    return q(rawValue(styleFromRaw(stored.value_or("")).value_or(VLStyle::glass)));
}

// Starts from style(), so the window's fallback is already applied when the popover follows it.
// With nothing stored, "follow" is passed on.
QString ShellPresenter::popoverStyle() const {
    auto window = styleFromRaw(style().toStdString()).value_or(VLStyle::glass);
    auto stored = preferences_.stringValue(prefkeys::popoverStyle).value_or("follow");
    return q(rawValue(resolvePopoverStyle(stored, window)));
}

QString ShellPresenter::accent() const {
    auto stored = preferences_.stringValue(prefkeys::accent);
    return q(rawValue(accentFromRaw(stored.value_or("")).value_or(VLAccent::frost)));
}

FirewallState ShellPresenter::firewallStateValue() const { return model_.firewallState(); }
QString ShellPresenter::firewallState() const { return q(caseName(firewallStateValue())); }

// Gathers what the banner choice depends on, the present time included. banner() and
// bannerAction() both use it, so the text shown and the button's effect follow the same rules.
ShellBannerInput ShellPresenter::bannerInput() const {
    const AppState& s = model_.state();
    ShellBannerInput in;
    in.extStatus = s.extStatus;
    in.onboarded = s.onboarded;
    in.lockdown = s.policy.settings.lockdown;
    in.rulesPausedUntil = s.policy.settings.rulesPausedUntil;
    in.killSwitchHolding = killSwitchHolding(s);
    in.vpnAppFound = s.velmoraAppURL.has_value();
    in.changedApps = changedApps(s);
    in.health = s.health;
    in.attentionMessages = attentionMessages(s);
    in.statusHeadline = model_.statusHeadline();
    in.now = model_.now();
    in.installPrefix = model_.services().installPrefix;
    return in;
}

QVariantMap ShellPresenter::banner() const {
    auto choice = selectShellBanner(bannerInput());
    // Without a banner the map holds only "visible", so QML must test that before it reads the
    // other keys.
    if (!choice) return {{"visible", false}};
    return {{"visible", true},
            {"tone", q(caseName(choice->tone))},
            {"title", q(choice->title)},
            {"message", q(choice->message)},
            {"actionLabel", q(choice->actionLabel)}};
}

QVariantList ShellPresenter::sections() const {
    const AppState& s = model_.state();
    auto reviewCount = appsNeedingReview(s).size();
    QVariantList rows;
    // Rows come in the order of kAllAppSections, the array that selectSectionAt() indexes, so a
    // row's position is also its index there.
    for (AppSection section : kAllAppSections) {
        // Every row starts with all the keys and empty badges, so QML never meets a missing key.
        QVariantMap row{{"name", q(rawValue(section))},
                        {"title", q(sectionTitle(section))},
                        {"icon", q(rawValue(sectionIcon(section)))},
                        {"tooltip", q(sectionTooltip(section))},
                        {"tab", q(sectionTabLabel(section))},
                        {"badge", QString()},
                        {"badgeAccent", false},
                        {"badgeLabel", QString()}};
        // A count of zero leaves the badge empty. The badge takes the formatted count, the label
        // the plain number: 12 gives "12 blocked today".
        if (section == AppSection::connections && s.counters.blockedToday > 0) {
            row["badge"] = q(formatCount(s.counters.blockedToday));
            row["badgeLabel"] = QStringLiteral("%1 blocked today").arg(s.counters.blockedToday);
        }
        // Three apps to review give the badge "3" with the accent; badgeLabel stays empty for this
        // row.
        if (section == AppSection::apps && reviewCount > 0) {
            row["badge"] = QString::number(reviewCount);
            row["badgeAccent"] = true;
        }
        rows.push_back(row);
    }
    return rows;
}

QVariantList ShellPresenter::reviewRows() const {
    const AppState& s = model_.state();
    QVariantList rows;
    // Order and length limit come from sidebarReviewList(). Its rows hold strings of their own, so
    // they do not depend on the two lists passed in.
    for (const auto& row : sidebarReviewList(changedApps(s), appsNeedingReview(s))) {
        rows.push_back(QVariantMap{{"appKey", q(row.appKey)},
                                   {"name", q(row.name)},
                                   {"path", q(row.path)},
                                   {"bundlePath", q(row.bundlePath)},
                                   {"changed", row.changed}});
    }
    return rows;
}

QString ShellPresenter::stateLabel() const { return q(firewallStateLabel(firewallStateValue())); }

QString ShellPresenter::vpnText() const {
    const AppState& s = model_.state();
    return q(sidebarVPNText(s.vpn.state, s.velmoraAppURL.has_value()));
}

bool ShellPresenter::vpnConnected() const {
    return model_.state().vpn.state == VPNLinkState::connected;
}

// An empty string stands for no text, since a QString property cannot carry the optional.
QString ShellPresenter::profileText() const {
    const AppState& s = model_.state();
    auto profile = currentProfile(s);
    auto text = sidebarProfileText(profile ? std::optional(profile->name) : std::nullopt,
                                   s.dns.filtering);
    return text ? q(*text) : QString();
}

// chipText() and chipTone() each build the chip from the same two inputs; keep them alike, or the
// words and the colour can disagree.
QString ShellPresenter::chipText() const {
    return q(topBarChip(firewallStateValue(), model_.state().vpn.state).text);
}

QString ShellPresenter::chipTone() const {
    return q(caseName(topBarChip(firewallStateValue(), model_.state().vpn.state).tone));
}

QString ShellPresenter::searchText() const { return q(model_.state().searchText); }
// Only writes to the model; the bindings update when the model reports the change to the observer.
void ShellPresenter::setSearchText(const QString& text) { model_.setSearchText(text.toStdString()); }

QVariantMap ShellPresenter::toast() const {
    const auto& toast = model_.state().toast;
    if (!toast) return {{"visible", false}};
    return {{"visible", true},
            {"id", q(toast->id.string())},
            {"message", q(toast->message)},
            {"tone", q(caseName(toast->tone))}};
}

QString ShellPresenter::lockdownMenuTitle() const {
    // The qualifier is needed: inside the class, the member of the same name hides the free
    // function.
    return q(velmora::lockdownMenuTitle(model_.state().policy.settings.lockdown));
}

// Uses the same test as pauseMenuAction(), so the title matches what a click does.
QString ShellPresenter::pauseMenuTitle() const {
    return q(velmora::pauseMenuTitle(
        appRulesPaused(model_.state().policy.settings.rulesPausedUntil, model_.now())));
}

QVariantMap ShellPresenter::popover() const {
    const AppState& s = model_.state();
    FirewallState state = firewallStateValue();
    bool holding = killSwitchHolding(s);
    KillSwitchMode killSwitch = effectiveKillSwitch(s);
    auto vpn = popoverVPNValue(s.vpn.state);
    auto kill = popoverKillSwitchValue(killSwitch, holding);
    auto profile = currentProfile(s);
    // Weighs the pause against the holding kill switch and yields at most one alert, turned into
    // text in the map below.
    auto alert = popoverAlert(s.policy.settings.rulesPausedUntil, holding, model_.now());

    // The keys are present in every case; without a profile its texts are empty and hasProfile is
    // false. The VPN's tone follows its warns flag, but the kill switch's tone depends only on the
    // mode being off, while killSwitchWarns comes from a function that also weighs holding.
    QVariantMap map{
        {"title", q(popoverGlassTitle(state))},
        {"word", q(popoverSignalWord(state))},
        {"counts", q(popoverCountsText(std::int64_t(activeConnections(s).size()),
                                       s.counters.blockedToday))},
        {"vpnValue", q(vpn.text)},
        {"vpnWarns", vpn.warns},
        {"vpnTone", vpn.warns ? QStringLiteral("warning") : QStringLiteral("secure")},
        {"killSwitchValue", q(kill.text)},
        {"killSwitchWarns", kill.warns},
        {"killSwitchTone", killSwitch == KillSwitchMode::off ? QStringLiteral("warning")
                                                             : QStringLiteral("secure")},
        {"hasProfile", profile.has_value()},
        {"profileText", profile ? q(popoverProfileText(s.network.networkName, profile->name))
                                : QString()},
        {"networkValue", profile ? q(popoverNetworkValue(s.network.networkName, profile->name))
                                 : QString()},
        {"openValue", q(popoverOpenValue(std::int64_t(activeOutboundCount(s)),
                                         std::int64_t(activeInboundCount(s))))},
        {"blockedToday", q(formatCount(s.counters.blockedToday))},
        {"alert", alert == PopoverAlert::paused       ? QStringLiteral("paused")
                  : alert == PopoverAlert::killSwitch ? QStringLiteral("killSwitch")
                                                      : QString()},
        {"statusHeadline", q(model_.statusHeadline())},
        {"killSwitchAction", q(popoverKillSwitchAction(s.velmoraAppURL.has_value()))},
        {"lockdown", s.policy.settings.lockdown},
    };
    return map;
}

QVariantList ShellPresenter::recentlyBlocked() const {
    // Read once, so all rows measure their relative times from the same moment.
    const Date now = model_.now();
    QVariantList rows;
    for (const auto& record : popoverRecentlyBlocked(blockedConnections(model_.state()))) {
        rows.push_back(QVariantMap{{"id", q(record.id.string())},
                                   {"appName", q(record.appName)},
                                   {"appPath", q(record.appPath)},
                                   {"bundlePath", q(record.bundlePath.value_or(""))},
                                   {"destination", q(popoverDestinationText(record))},
                                   {"time", q(relativeTime(record.startedAt, now))}});
    }
    return rows;
}

// Expects the "name" value of a sections() row; an unknown name leaves the section as it is.
void ShellPresenter::selectSection(const QString& name) {
    if (auto section = appSectionFromRaw(name.toStdString())) model_.setSection(*section);
}

// The index counts from zero. A value of -1, or one equal to the number of sections, does nothing.
void ShellPresenter::selectSectionAt(int index) {
    if (index >= 0 && index < int(kAllAppSections.size()))
        model_.setSection(kAllAppSections[std::size_t(index)]);
}

// The app is selected before the section changes, so whoever reacts to the new section can already
// find the selection.
void ShellPresenter::reviewApp(const QString& appKey) {
    model_.setSelectedApp(appKey.toStdString());
    model_.setSection(AppSection::apps);
}

// Needs no text, because setSearchText() has already put it in the model.
void ShellPresenter::submitSearch() { model_.setSection(AppSection::connections); }

void ShellPresenter::focusSearch() {
    model_.setSection(AppSection::connections);
    model_.requestSearchFocus();
    emit focusSearchRequested();
}

void ShellPresenter::lockdownMenuAction() {
    // Turning lockdown off takes effect at once and returns before the window is asked for.
    if (model_.state().policy.settings.lockdown) {
        model_.setLockdown(false);
        return;
    }
    // Turning it on asks first, on the VPN screen.
    model_.setSection(AppSection::vpn);
    emit showMainWindowRequested();
}

// A pause whose end has passed counts as not paused, so a click then starts a new one of 300
// seconds, five minutes.
void ShellPresenter::pauseMenuAction() {
    if (appRulesPaused(model_.state().policy.settings.rulesPausedUntil, model_.now())) {
        model_.resumeAppRules();
    } else {
        model_.pauseAppRules(300.0);
    }
}

// Changes no rule by itself; it only leads to the settings section.
void ShellPresenter::restoreConnectivityMenuAction() {
    model_.setSection(AppSection::settings);
    emit showMainWindowRequested();
}

// Chooses the banner afresh at the click instead of taking an action from QML, so the button
// follows the state of that moment.
void ShellPresenter::bannerAction() {
    auto choice = selectShellBanner(bannerInput());
    if (!choice) return;
    // There is no default case, so a compiler that checks enum switches can point out a new action
    // not handled here.
    switch (choice->action) {
        case ShellBannerAction::none: return;
        case ShellBannerAction::revealApp: emit revealAppRequested(); return;
        case ShellBannerAction::activate:
        case ShellBannerAction::openSystemSettings: extensions_.activate(true); return;
        case ShellBannerAction::openRecovery: model_.setSection(AppSection::settings); return;
        case ShellBannerAction::turnOffLockdown: model_.setLockdown(false); return;
        case ShellBannerAction::openVPNApp: model_.openVPNApp(); return;
        case ShellBannerAction::resumeAppRules: model_.resumeAppRules(); return;
        case ShellBannerAction::reviewApp: reviewApp(q(choice->appKey)); return;
    }
}

// The window is asked for even when the name is unknown; the section then stays as it was.
void ShellPresenter::openSection(const QString& name) {
    selectSection(name);
    emit showMainWindowRequested();
}

// The id is the text that recentlyBlocked() put in the row, parsed back into a UUID.
void ShellPresenter::openBlockedConnection(const QString& id) {
    model_.setSelectedConnection(UUID::parse(id.toStdString()));
    model_.setSection(AppSection::connections);
    emit showMainWindowRequested();
}

// Passes on and off straight to the model, without the detour through the VPN screen that
// lockdownMenuAction() takes for on.
void ShellPresenter::setLockdown(bool on) { model_.setLockdown(on); }
void ShellPresenter::pauseAppRules(double seconds) { model_.pauseAppRules(seconds); }
void ShellPresenter::resumeAppRules() { model_.resumeAppRules(); }
void ShellPresenter::openVPNApp() { model_.openVPNApp(); }
void ShellPresenter::activateExtension() { extensions_.activate(true); }
// Ends nothing itself; the receiver of the signal decides how to quit.
void ShellPresenter::quit() { emit quitRequested(); }

}  // namespace velmora
