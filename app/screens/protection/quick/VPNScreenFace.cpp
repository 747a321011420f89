/*
 * Shows the VPN state, the kill switch and lockdown to QML and hands the user's choices to the
 * presenter. Data arrives on two paths. Model signals run `refresh()`, which updates the component
 * rows and emits `changed` for the getters, while recent blocks come from the presenter's leak
 * events and are rebuilt by `refreshBlocks()` when the presenter calls back. The getters keep no
 * values of their own and compute them from the current state.
 */
#include "VPNScreenFace.hpp"

#include "FaceSetup.hpp"
#include "FaceValues.hpp"
#include "app/screens/protection/VPNTexts.hpp"
#include "model/Reflection.hpp"

namespace velmora::protection {

// "signingID" and "id" identify the rows, so a component whose status changes keeps its place in
// the view and is updated there.
VPNScreenFace::VPNScreenFace(QObject* parent)
    : QObject(parent),
      components_({"signingID", "name", "status", "active"}, "signingID"),
      blocks_({"id", "time", "text", "stage"}, "id") {}

VPNScreenFace::~VPNScreenFace() = default;

void VPNScreenFace::setModel(QObject* object) {
    const bool attached = attachScreen(
        this, model_, object, screen_,
        [this](AppModel& core) {
            // The presenter reports through this callback that its blocks should be shown again.
            // `screen_` is still empty while the presenter is being constructed, so a call at that
            // point would just clear the rows; the `refreshBlocks()` at the end of `setModel()`
            // fills them.
            return std::make_unique<VPNScreen>(core, [this] { refreshBlocks(); });
        },
        {&QuickAppModel::policyChanged, &QuickAppModel::vpnChanged,
         &QuickAppModel::componentsChanged, &QuickAppModel::networkChanged,
         &QuickAppModel::velmoraAppURLChanged, &QuickAppModel::connectedChanged},
        &VPNScreenFace::refresh);
    // Setting the same model again must stop here, or the connection below would be made twice and
    // each VPN change would be handled twice.
    if (!attached) return;
    // The blocks load again when the VPN state changes.
    if (model_) {
        // `this` is the context object, so `attachScreen()` drops this connection with the others
        // when the model is replaced. It is made after those in `attachScreen()`, so on a VPN
        // change `refresh()` runs first.
        connect(model_, &QuickAppModel::vpnChanged, this, [this] {
            if (screen_) screen_->vpnStateChanged();
        });
    }
    // `attachScreen()` ends with `refresh()`, which leaves the blocks alone, so they are filled
    // here, or cleared when the new model is null.
    refreshBlocks();
}

const AppState* VPNScreenFace::state() const { return stateOf(model_); }

QVariantMap VPNScreenFace::texts() const {
    return {
        {"subtitle", qstr(vpnTexts::subtitle())},
        {"componentsIntro", qstr(vpnTexts::componentsIntro())},
        {"alsoAllowed", qstr(vpnTexts::alsoAllowed())},
        {"killSwitchIntro", qstr(vpnTexts::killSwitchIntro())},
        {"lanTitle", qstr(vpnTexts::lanTitle())},
        {"lanSubtitle", qstr(vpnTexts::lanSubtitle())},
        {"portalTitle", qstr(vpnTexts::portalTitle())},
        {"portalSubtitle", qstr(vpnTexts::portalSubtitle())},
        {"limitsTitle", qstr(vpnTexts::limitsTitle())},
        {"limitsMessage", qstr(vpnTexts::limitsMessage())},
        {"overrideMessage", qstr(vpnTexts::overrideMessage())},
        {"lockdownIntro", qstr(vpnTexts::lockdownIntro())},
        {"noBlocks", qstr(vpnTexts::noBlocks())},
        {"lockdownTitle", qstr(vpnTexts::lockdownTitle())},
        {"lockdownMessage", qstr(vpnTexts::lockdownMessage())},
        {"strictTitle", qstr(vpnTexts::strictTitle())},
        {"strictMessage", qstr(vpnTexts::strictMessage())},
    };
}

// `value` is the text form of the mode, which `pickMode()` parses back; `mode()` gives the same
// form, so QML can compare the two to find the selected choice.
QVariantList VPNScreenFace::modeChoices() const {
    QVariantList out;
    for (KillSwitchMode mode : allCases<KillSwitchMode>()) {
        out << QVariantMap{{"value", qstr(toString(mode))}, {"title", qstr(label(mode))}};
    }
    return out;
}

QString VPNScreenFace::tunnelLabel() const {
    return state() ? qstr(tunnelState(*state()).label) : QString();
}
// Without a state the tone falls back to warning while the label is empty.
QString VPNScreenFace::tunnelTone() const {
    return toneName(state() ? tunnelState(*state()).tone : Tone::warning);
}
QVariantList VPNScreenFace::tunnelRows() const {
    return state() ? dataRows(protection::tunnelRows(*state())) : QVariantList();
}
// A missing state and a state with nothing to note both give an empty string, so QML can test for
// that alone.
QString VPNScreenFace::otherVPNNote() const {
    const auto note = state() ? protection::otherVPNNote(*state()) : std::nullopt;
    return note ? qstr(*note) : QString();
}
QStringList VPNScreenFace::evidence() const {
    QStringList out;
    if (state()) {
        // Each line gets a middle dot and a space in front: "abc" becomes "· abc".
        for (const std::string& line : state()->vpn.evidence)
            out << QStringLiteral("\u00B7 ") + qstr(line);
    }
    return out;
}
QString VPNScreenFace::appButton() const {
    return state() ? qstr(vpnAppButton(*state())) : QString();
}
QString VPNScreenFace::componentsEmptyText() const {
    const auto text = state() ? protection::componentsEmptyText(*state()) : std::nullopt;
    return text ? qstr(*text) : QString();
}
QString VPNScreenFace::chipLabel() const {
    return state() ? qstr(killSwitchChip(*state()).label) : QString();
}
QString VPNScreenFace::chipTone() const {
    return toneName(state() ? killSwitchChip(*state()).tone : Tone::warning);
}
QString VPNScreenFace::mode() const {
    return state() ? qstr(toString(state()->policy.settings.killSwitch)) : QString();
}
QString VPNScreenFace::explanation() const {
    return state() ? qstr(killSwitchExplanation(state()->policy.settings.killSwitch)) : QString();
}
QString VPNScreenFace::overrideTitle() const {
    const auto title = state() ? killSwitchOverrideTitle(*state()) : std::nullopt;
    return title ? qstr(*title) : QString();
}
bool VPNScreenFace::allowsLAN() const {
    return state() && state()->policy.settings.killSwitchAllowsLAN;
}
bool VPNScreenFace::allowsCaptivePortal() const {
    return state() && state()->policy.settings.killSwitchAllowsCaptivePortal;
}
bool VPNScreenFace::lockdown() const {
    return state() && state()->policy.settings.lockdown;
}
// The chip is computed from the time of the call, but a binding reads it again only on `changed`,
// so its text is as old as the last refresh.
QString VPNScreenFace::lockdownChip() const {
    const auto chip =
        state() ? protection::lockdownChip(*state(), model_->core().now()) : std::nullopt;
    return chip ? qstr(*chip) : QString();
}

// Text that names no mode is ignored, so the presenter gets a valid mode or no call at all.
void VPNScreenFace::pickMode(const QString& mode) {
    const auto parsed = fromString<KillSwitchMode>(mode.toStdString());
    if (parsed) act([&](VPNScreen& s) { s.pickMode(*parsed); });
}
void VPNScreenFace::useStrict() {
    act([](VPNScreen& s) { s.useStrict(); });
}
void VPNScreenFace::closeStrictConfirmation() {
    act([](VPNScreen& s) { s.closeStrictConfirmation(); });
}
void VPNScreenFace::setAllowsLAN(bool on) {
    act([on](VPNScreen& s) { s.setAllowsLAN(on); });
}
void VPNScreenFace::setAllowsCaptivePortal(bool on) {
    act([on](VPNScreen& s) { s.setAllowsCaptivePortal(on); });
}
void VPNScreenFace::lockdownButton() {
    act([](VPNScreen& s) { s.lockdownButton(); });
}
void VPNScreenFace::turnOnLockdown() {
    act([](VPNScreen& s) { s.turnOnLockdown(); });
}
void VPNScreenFace::closeLockdownConfirmation() {
    act([](VPNScreen& s) { s.closeLockdownConfirmation(); });
}
// Opening the app and changing section go straight to the model, as neither involves the
// presenter.
void VPNScreenFace::openVPNApp() {
    if (model_) model_->core().openVPNApp();
}
void VPNScreenFace::showSection(const QString& section) {
    if (model_) model_->setSection(section);
}

// Runs on six model signals and leaves the blocks out, so a policy change does not rebuild them.
void VPNScreenFace::refresh() {
    QList<QVariantMap> rows;
    if (state()) {
        for (const ComponentRow& row : componentRows(*state(), model_->core().now())) {
            rows << QVariantMap{{"signingID", qstr(row.signingID)},
                                {"name", qstr(row.name)},
                                {"status", qstr(row.status)},
                                {"active", row.active}};
        }
    }
    components_.setRows(rows);
    emit changed();
}

// Builds the rows from the presenter's current events, with times worked out at this moment. There
// is no `changed` here because the row model tells its views itself.
void VPNScreenFace::refreshBlocks() {
    QList<QVariantMap> rows;
    if (screen_) {
        for (const BlockRow& row : blockRows(screen_->leakEvents(), model_->core().now())) {
            rows << QVariantMap{{"id", qstr(row.id)},
                                {"time", qstr(row.time)},
                                {"text", qstr(row.text)},
                                {"stage", qstr(row.stage)}};
        }
    }
    blocks_.setRows(rows);
}

}  // namespace velmora::protection
