/*
 * Translates between QML's loosely typed values and the core model. Getters convert the core's
 * current state to strings, maps and lists at the moment of the call; commands parse what QML
 * passes and hand typed values to the core. The way back is the observer set in the constructor:
 * the core names the field that changed, and fieldChanged turns it into the signals that make
 * bindings read again. Ids and names that do not parse mostly make a command do nothing or fall
 * back to a default, while a map or list that does not convert is answered with a toast.
 */
#include "QuickAppModel.hpp"

#include <QQmlEngine>

#include "ModelValues.hpp"
#include "app/core/ModelLabels.hpp"

namespace velmora {
namespace {

// Not owned here. It stays null until setShared is called, and create relies on that call having
// come first.
QuickAppModel* sharedModel = nullptr;

// The switch has no default, so a compiler that warns about unhandled enum values can point at a
// kind added without a name. The return after it covers a value outside the enum.
QString kindName(ExtensionStatus::Kind kind) {
    using Kind = ExtensionStatus::Kind;
    switch (kind) {
        case Kind::failed: return QStringLiteral("failed");
        case Kind::unknown: return QStringLiteral("unknown");
        case Kind::notInApplications: return QStringLiteral("notInApplications");
        case Kind::notInstalled: return QStringLiteral("notInstalled");
        case Kind::installing: return QStringLiteral("installing");
        case Kind::needsApproval: return QStringLiteral("needsApproval");
        case Kind::needsFilterPermission: return QStringLiteral("needsFilterPermission");
        case Kind::filterDisabled: return QStringLiteral("filterDisabled");
        case Kind::running: return QStringLiteral("running");
        case Kind::unreachable: return QStringLiteral("unreachable");
    }
    return QStringLiteral("unknown");
}

// Keeps the order of the input and gives an empty list for an empty vector. T needs a toVariant
// overload, so a new element type needs its conversion first.
template <class T>
QVariantList listOf(const std::vector<T>& values) {
    QVariantList out;
    out.reserve(static_cast<qsizetype>(values.size()));
    for (const T& value : values) out.push_back(toVariant(value));
    return out;
}

// QML has no optional string, so an absent value arrives there as empty text; a getter built on
// this cannot tell "absent" from "present but empty".
QString optionalText(const std::optional<std::string>& text) {
    return text ? qs(*text) : QString();
}

// The opposite rule to optionalText: undefined and null from QML mean absent, but an empty,
// non-null string stays a value and is passed on as one.
std::optional<std::string> optionalString(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString().toStdString();
}

// E appears only in the return type, so callers have to spell it out. An unknown name gives
// nullopt, and each caller decides whether that means stop, default or "no value".
template <class E>
std::optional<E> enumNamed(const QString& name) {
    return fromString<E>(name.toStdString());
}

QList<qreal> series(const std::vector<double>& values) {
    return QList<qreal>(values.begin(), values.end());
}

}  // namespace

QuickAppModel::QuickAppModel(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
    // The callback holds this, so the object must stay alive for as long as the core model may
    // report changes.
    model_.observe([this](ModelField field) { fieldChanged(field); });
}

void QuickAppModel::setShared(QuickAppModel* model) { sharedModel = model; }
QuickAppModel* QuickAppModel::shared() { return sharedModel; }

QuickAppModel* QuickAppModel::create(QQmlEngine*, QJSEngine*) {
    Q_ASSERT(sharedModel);
    // The engine would otherwise take ownership of the object that a singleton's create returns
    // and delete it on shutdown, although the app made it and still points to it.
    QQmlEngine::setObjectOwnership(sharedModel, QQmlEngine::CppOwnership);
    return sharedModel;
}

void QuickAppModel::fieldChanged(ModelField field) {
    // Each field has its own signal here; throughput and handoffs each stand for more than one
    // property. There is no default, so a new ModelField can be caught by compiler warnings.
    switch (field) {
        case ModelField::extStatus: emit extStatusChanged(); break;
        case ModelField::connected: emit connectedChanged(); break;
        case ModelField::extensionVersion: emit extensionVersionChanged(); break;
        case ModelField::health: emit healthChanged(); break;
        case ModelField::policy: emit policyChanged(); break;
        case ModelField::vpn: emit vpnChanged(); break;
        case ModelField::counters: emit countersChanged(); break;
        case ModelField::connections: emit connectionsChanged(); break;
        case ModelField::apps: emit appsChanged(); break;
        case ModelField::components: emit componentsChanged(); break;
        case ModelField::network: emit networkChanged(); break;
        case ModelField::dns: emit dnsChanged(); break;
        case ModelField::dnsEvents: emit dnsEventsChanged(); break;
        case ModelField::dnsProxyEnabled: emit dnsProxyEnabledChanged(); break;
        case ModelField::section: emit sectionChanged(); break;
        case ModelField::searchText: emit searchTextChanged(); break;
        case ModelField::selectedConnection: emit selectedConnectionChanged(); break;
        case ModelField::selectedApp: emit selectedAppChanged(); break;
        case ModelField::toast: emit toastChanged(); break;
        case ModelField::onboarded: emit onboardedChanged(); break;
        case ModelField::velmoraAppURL: emit velmoraAppURLChanged(); break;
        case ModelField::throughput: emit throughputChanged(); break;
        case ModelField::handoffs: emit handoffsChanged(); break;
    }
    // A second pass for the values computed from several fields. A change of policy emits
    // policyChanged and then derivedChanged; a change of toast emits toastChanged alone. When a
    // derived getter starts to depend on another field, that field has to be listed here, or
    // bindings keep showing the old value.
    switch (field) {
        case ModelField::extStatus:
        case ModelField::connected:
        case ModelField::health:
        case ModelField::policy:
        case ModelField::vpn:
        case ModelField::counters:
        case ModelField::connections:
        case ModelField::apps:
        case ModelField::network:
        // The once-a-second tick also lets a pause that ran out show.
        case ModelField::throughput: emit derivedChanged(); break;
        default: break;
    }
}

QString QuickAppModel::extStatus() const { return kindName(state().extStatus.kind); }
QString QuickAppModel::extStatusMessage() const { return qs(state().extStatus.message); }
QString QuickAppModel::extensionVersion() const { return optionalText(state().extensionVersion); }
QString QuickAppModel::health() const { return qs(toString(state().health)); }
// toVariant yields a QVariant that holds a map, and toMap takes it out. QML gets a copy: editing
// it changes nothing in the core until a command carries it back.
QVariantMap QuickAppModel::policy() const { return toVariant(state().policy).toMap(); }
QVariantMap QuickAppModel::vpn() const { return toVariant(state().vpn).toMap(); }
QVariantMap QuickAppModel::counters() const { return toVariant(state().counters).toMap(); }
QVariantList QuickAppModel::components() const { return listOf(state().components); }
QVariantMap QuickAppModel::network() const { return toVariant(state().network).toMap(); }
QVariantMap QuickAppModel::dns() const { return toVariant(state().dns).toMap(); }
QVariantList QuickAppModel::dnsEvents() const { return listOf(state().dnsEvents); }
QString QuickAppModel::section() const { return qs(rawValue(state().section)); }

void QuickAppModel::setSection(const QString& section) {
    // A name that matches no section is dropped, so the current section stays and no signal
    // follows.
    if (auto s = appSectionFromRaw(section.toStdString())) model_.setSection(*s);
}

QString QuickAppModel::searchText() const { return qs(state().searchText); }
void QuickAppModel::setSearchText(const QString& text) { model_.setSearchText(text.toStdString()); }

QString QuickAppModel::selectedConnection() const {
    return state().selectedConnection ? qs(state().selectedConnection->string()) : QString();
}

void QuickAppModel::setSelectedConnection(const QString& id) {
    // The parse result goes on as it is: text that is not a UUID reaches the core as "nothing
    // selected", the state the getter shows as empty text.
    model_.setSelectedConnection(UUID::parse(id.toStdString()));
}

QString QuickAppModel::selectedApp() const { return optionalText(state().selectedApp); }

void QuickAppModel::setSelectedApp(const QString& appKey) {
    // An app key is free text with no parse step that could fail, so the empty string has to be
    // turned into "no selection" by hand.
    model_.setSelectedApp(appKey.isEmpty() ? std::nullopt
                                           : std::optional<std::string>(appKey.toStdString()));
}

QVariantMap QuickAppModel::toast() const {
    const auto& toast = state().toast;
    // With no toast the map is empty, so in QML toast.message is undefined rather than empty text.
    if (!toast) return {};
    return {{QStringLiteral("id"), qs(toast->id.string())},
            {QStringLiteral("message"), qs(toast->message)},
            {QStringLiteral("tone"), qs(caseName(toast->tone))}};
}

QString QuickAppModel::velmoraAppURL() const { return optionalText(state().velmoraAppURL); }
QList<qreal> QuickAppModel::downSeries() const { return series(state().downSeries); }
QList<qreal> QuickAppModel::upSeries() const { return series(state().upSeries); }
QString QuickAppModel::newRuleForApp() const { return optionalText(state().newRuleForApp); }

QString QuickAppModel::firewallState() const { return qs(caseName(model_.firewallState())); }
QString QuickAppModel::statusHeadline() const { return qs(model_.statusHeadline()); }

QStringList QuickAppModel::attentionMessages() const {
    QStringList out;
    // The velmora:: prefix is needed: inside the class the bare name finds the member of the same
    // name, which takes no argument, and the call would not compile. The same holds for the
    // derived getters below.
    for (const auto& message : velmora::attentionMessages(state())) out.push_back(qs(message));
    return out;
}

QVariantList QuickAppModel::sortedConnections() const {
    // The whole list is converted on each read, so QML that uses it several times in one function
    // does better to keep it in a variable.
    return listOf(velmora::sortedConnections(state()));
}
QVariantList QuickAppModel::activeConnections() const {
    return listOf(velmora::activeConnections(state()));
}
QVariantList QuickAppModel::blockedConnections() const {
    return listOf(velmora::blockedConnections(state()));
}
int QuickAppModel::activeOutboundCount() const {
    return static_cast<int>(velmora::activeOutboundCount(state()));
}
int QuickAppModel::activeInboundCount() const {
    return static_cast<int>(velmora::activeInboundCount(state()));
}
int QuickAppModel::activeDestinationCount() const {
    return static_cast<int>(velmora::activeDestinationCount(state()));
}
QVariantList QuickAppModel::appsNeedingReview() const {
    return listOf(velmora::appsNeedingReview(state()));
}
QVariantList QuickAppModel::changedApps() const { return listOf(velmora::changedApps(state())); }
QString QuickAppModel::effectiveKillSwitch() const {
    return qs(toString(velmora::effectiveKillSwitch(state())));
}
QString QuickAppModel::effectiveNewAppMode() const {
    return qs(toString(velmora::effectiveNewAppMode(state())));
}
bool QuickAppModel::dnsFilteringWanted() const {
    return velmora::dnsFilteringWanted(state().policy);
}
bool QuickAppModel::killSwitchHolding() const { return velmora::killSwitchHolding(state()); }

QVariantMap QuickAppModel::connection(const QString& id) const {
    const auto uuid = UUID::parse(id.toStdString());
    // An id that does not parse and an id no longer in the state look the same to QML: an empty
    // map.
    if (!uuid) return {};
    const auto found = state().connections.find(*uuid);
    return found == state().connections.end() ? QVariantMap() : toVariant(found->second).toMap();
}

QVariantMap QuickAppModel::app(const QString& appKey) const {
    const auto found = state().apps.find(appKey.toStdString());
    return found == state().apps.end() ? QVariantMap() : toVariant(found->second).toMap();
}

QString QuickAppModel::appRuleAction(const QString& appKey, const QString& direction) const {
    const auto flow = enumNamed<FlowDirection>(direction);
    // Empty text thus has two causes, a direction that does not parse and an app without such a
    // rule.
    if (!flow) return {};
    const auto action = model_.appRuleAction(appKey.toStdString(), *flow);
    return action ? qs(toString(*action)) : QString();
}

QString QuickAppModel::sectionForKey(const QString& key) const {
    // Only a single character can match: "12" is refused here. toLatin1 gives 0 for a character
    // outside Latin-1, so such a key reaches the lookup as the null character.
    if (key.size() != 1) return {};
    const auto s = appSectionForKey(key.at(0).toLatin1());
    return s ? qs(rawValue(*s)) : QString();
}

void QuickAppModel::showToast(const QString& message, const QString& tone) {
    // An unknown tone falls back to info, so a misspelt name still gets its message shown.
    model_.showToast(message.toStdString(), toneFromName(tone.toStdString()).value_or(Tone::info));
}

void QuickAppModel::pauseAppRules(const QVariant& seconds) {
    bool number = false;
    const double value = seconds.toDouble(&number);
    // 300 or the text "300" pauses for 300 seconds, and 0 is passed on as a length of zero. -1, an
    // omitted argument and text that is no number become nullopt, as does NaN, for which the
    // comparison is false.
    model_.pauseAppRules(number && value >= 0 ? std::optional<double>(value) : std::nullopt);
}

void QuickAppModel::setSettings(const QVariantMap& settings) {
    if (auto s = fromVariant<FirewallSettings>(settings)) {
        model_.sendSettings(std::move(*s));
    } else {
        model_.showToast("That didn't work.", Tone::danger);
    }
}

void QuickAppModel::setAppPermission(const QString& appKey, const QString& direction,
                                     const QString& action) {
    const auto flow = enumNamed<FlowDirection>(direction);
    if (!flow) return;
    // Any action name that does not parse, not just the empty one, arrives as nullopt and so
    // counts as dropping the permission.
    model_.setAppPermission(appKey.toStdString(), *flow, enumNamed<RuleAction>(action));
}

void QuickAppModel::blockDestination(const QString& connectionID) {
    const auto uuid = UUID::parse(connectionID.toStdString());
    if (!uuid) return;
    if (auto found = state().connections.find(*uuid); found != state().connections.end()) {
        // Passes a copy of the record, so the command does not depend on the entry in the state's
        // map, which may change or go while the command runs.
        model_.blockDestination(ConnectionRecord(found->second));
    }
}

void QuickAppModel::allowDestination(const QString& connectionID) {
    const auto uuid = UUID::parse(connectionID.toStdString());
    if (!uuid) return;
    // The connection may have left the state since QML drew it; then nothing is sent and no toast
    // appears.
    if (auto found = state().connections.find(*uuid); found != state().connections.end()) {
        model_.allowDestination(ConnectionRecord(found->second));
    }
}

void QuickAppModel::assignNetwork(const QString& id, const QString& profileID,
                                  const QVariant& name) {
    model_.assignNetwork(id.toStdString(), profileID.toStdString(), optionalString(name));
}

void QuickAppModel::forgetNetwork(const QString& id) { model_.forgetNetwork(id.toStdString()); }

void QuickAppModel::setDNS(const QVariantMap& dns, bool updateLists) {
    auto settings = fromVariant<DNSSettings>(dns);
    if (!settings) return model_.showToast("That didn't work.", Tone::danger);
    // The order matters: the first call needs the settings intact, and the second moves them away.
    // Swapped, setPolicyDNS would read a moved-from value.
    model_.setPolicyDNS(*settings);
    model_.setDNS(std::move(*settings), updateLists);
}

void QuickAppModel::updateProfiles(const QVariant& profiles, const QVariant& enabled,
                                   const QVariant& newNetworkProfile) {
    // Undefined or null in a position means "not given". With (undefined, true, undefined) the
    // core gets no list, true and no network profile. A list that is given but does not convert
    // stops the whole call, so the other two arguments are not applied either.
    std::optional<std::vector<NetworkProfile>> list;
    if (profiles.isValid() && !profiles.isNull()) {
        list = fromVariant<std::vector<NetworkProfile>>(profiles);
        if (!list) return model_.showToast("That didn't work.", Tone::danger);
    }
    std::optional<bool> on;
    // Tests for presence before the value, so an explicit false is passed on and not mistaken for
    // "not given".
    if (enabled.isValid() && !enabled.isNull()) on = enabled.toBool();
    model_.updateProfiles(std::move(list), on, optionalString(newNetworkProfile));
}

void QuickAppModel::upsertRule(const QVariantMap& rule) {
    auto r = fromVariant<FirewallRule>(rule);
    if (!r) return model_.showToast("That didn't work.", Tone::danger);
    model_.upsertRule(std::move(*r));
}

QVariantMap QuickAppModel::blankRule() const {
    // Built from the core's own clock and returned without being stored; the rule enters the
    // policy only when QML hands the map to upsertRule.
    return toVariant(velmora::blankRule(model_.now())).toMap();
}

void QuickAppModel::deleteRule(const QString& id) {
    if (auto uuid = UUID::parse(id.toStdString())) model_.deleteRule(*uuid);
}

void QuickAppModel::markReviewed(const QString& appKey) {
    model_.markReviewed(appKey.toStdString());
}

void QuickAppModel::trustChangedApp(const QString& appKey) {
    model_.trustChangedApp(appKey.toStdString());
}

void QuickAppModel::replaceRules(const QVariantList& rules, const QString& provenance) {
    auto list = fromVariant<std::vector<FirewallRule>>(rules);
    // Checked before the core is called, so a list that does not convert leaves the present rules
    // in place.
    if (!list) return model_.showToast("That didn't work.", Tone::danger);
    model_.replaceRules(std::move(*list),
                        enumNamed<RuleProvenance>(provenance).value_or(RuleProvenance::imported));
}

void QuickAppModel::requestNewRule(const QString& appKey) {
    model_.requestNewRule(appKey.toStdString());
}

QString QuickAppModel::takeNewRuleRequest() {
    // Uses the core's take call, whereas newRuleForApp merely looks at the pending request in the
    // state.
    return optionalText(model_.takeNewRuleRequest());
}

}  // namespace velmora
