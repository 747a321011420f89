/*
 * Feeds the networks screen from the app state and passes its edits to the presenter. Policy and
 * network signals lead to `refresh()`, which rebuilds the two row models and then emits `changed`,
 * so that QML calls the getters again; these compute their values from the state at that moment.
 * Edits go the other way, through `screen_`. Those that touch the rename sheet or the Home
 * confirmation emit `viewStateChanged` themselves, while edits of the policy show up through the
 * next refresh.
 */
#include "NetworksScreenFace.hpp"

#include "FaceSetup.hpp"
#include "FaceValues.hpp"
#include "app/screens/protection/ProfileEditor.hpp"

namespace velmora::protection {

namespace {

// These names are a contract with QML: `refresh()` sends them out in the `field` of an editor row,
// and `editProfile()` gets them back. The empty string is for a value outside the listed cases.
const char* fieldName(ProfileField field) {
    switch (field) {
        case ProfileField::inbound:
            return "inbound";
        case ProfileField::allowLocalNetwork:
            return "allowLocalNetwork";
        case ProfileField::killSwitch:
            return "killSwitch";
        case ProfileField::newAppMode:
            return "newAppMode";
        case ProfileField::dnsFiltering:
            return "dnsFiltering";
    }
    return "";
}

// The reverse of `fieldName()`, found by trying each listed field: "killSwitch" gives
// ProfileField::killSwitch, an unknown name gives nothing. A new field has to be added to this
// list as well as to the switch, or its edits are dropped.
std::optional<ProfileField> fieldNamed(const QString& name) {
    for (ProfileField f :
         {ProfileField::inbound, ProfileField::allowLocalNetwork, ProfileField::killSwitch,
          ProfileField::newAppMode, ProfileField::dnsFiltering}) {
        if (name == QLatin1String(fieldName(f))) return f;
    }
    return std::nullopt;
}

}  // namespace

// The role names must match the map keys that `refresh()` writes, because views can read a field
// by role only if it is named here. Both models tell rows apart by "id".
NetworksScreenFace::NetworksScreenFace(QObject* parent)
    : QObject(parent),
      profiles_({"id", "name", "rows", "localLabel", "last"}, "id"),
      known_(
          {"id", "name", "wifi", "current", "detail", "profileID", "profileIndex", "optionsLabel"},
          "id") {}

NetworksScreenFace::~NetworksScreenFace() = default;

// The presenter needs no callback from the face here, so the two model signals are what triggers
// later refreshes.
void NetworksScreenFace::setModel(QObject* object) {
    attachScreen(
        this, model_, object, screen_,
        [](AppModel& core) { return std::make_unique<NetworksScreen>(core); },
        {&QuickAppModel::policyChanged, &QuickAppModel::networkChanged},
        &NetworksScreenFace::refresh);
}

const AppState* NetworksScreenFace::state() const { return stateOf(model_); }

QVariantMap NetworksScreenFace::texts() const {
    return {
        {"subtitle", qstr(networkTexts::subtitle())},
        {"notConnected", qstr(networkTexts::notConnected)},
        {"bannerTitle", qstr(networkTexts::bannerTitle)},
        {"noKnownNetworks", qstr(networkTexts::noKnownNetworksText())},
        {"newNetworksTitle", qstr(networkTexts::newNetworksTitle)},
        {"newNetworksNote", qstr(networkTexts::newNetworksNote)},
        {"homeTitle", qstr(networkTexts::homeTitle)},
        {"homeMessage", qstr(networkTexts::homeMessage())},
        {"homeAction", qstr(networkTexts::homeAction)},
        {"renameTitle", qstr(networkTexts::renameTitle)},
        {"renamePlaceholder", qstr(networkTexts::renamePlaceholder)},
    };
}

QVariantList NetworksScreenFace::currentChoices() const {
    return choices(currentNetworkChoices());
}
QVariantList NetworksScreenFace::newChoices() const {
    return choices(newNetworkChoices());
}
bool NetworksScreenFace::profilesEnabled() const {
    return state() && state()->policy.profilesEnabled;
}

// Without a state the map holds just `connected`, so QML must test that before it reads the other
// keys. With a state, the optional texts that are missing arrive as undefined.
QVariantMap NetworksScreenFace::card() const {
    if (!state()) return {{"connected", false}};
    const CurrentNetworkCard c = currentNetworkCard(*state());
    return {
        {"connected", c.connected},
        {"wifi", c.wifi},
        {"name", qstr(c.name)},
        {"detail", qstr(c.detail)},
        {"recordID", optionalText(c.recordID)},
        {"recordProfile", optionalText(c.recordProfile)},
        {"profileChip", optionalText(c.profileChip)},
        {"profileTone", toneName(c.profileTone)},
        {"profileSummary", qstr(c.profileSummary)},
        {"bannerMessage", optionalText(c.bannerMessage)},
        {"notIdentifiedText", optionalText(c.notIdentifiedText)},
    };
}

QString NetworksScreenFace::newNetworkProfile() const {
    return state() ? qstr(state()->policy.newNetworkProfile) : QString();
}

// The namespace is spelled out because the member function of the same name would hide the free
// one.
QVariantList NetworksScreenFace::profileChoices() const {
    return state() ? choices(protection::profileChoices(state()->policy)) : QVariantList();
}

QString NetworksScreenFace::knownCount() const {
    return state() ? qstr(knownNetworksCount(state()->policy)) : QStringLiteral("0");
}

QString NetworksScreenFace::newName() const {
    return screen_ ? qstr(screen_->newName) : QString();
}
// An unchanged name returns early, so a text field bound both ways does not set off another round
// of signals.
void NetworksScreenFace::setNewName(const QString& name) {
    if (!screen_ || qstr(screen_->newName) == name) return;
    screen_->newName = name.toStdString();
    emit viewStateChanged();
}

// The presenter may open or close the Home confirmation here, and `confirmHome` has no other way
// to reach QML than this signal. It is sent after the call so that bindings read the new value.
void NetworksScreenFace::chooseProfile(const QString& profileID, const QString& networkID) {
    if (!screen_) return;
    screen_->chooseProfile(profileID.toStdString(), networkID.toStdString());
    emit viewStateChanged();
}
void NetworksScreenFace::useHome() {
    if (!screen_) return;
    screen_->useHome();
    emit viewStateChanged();
}
void NetworksScreenFace::closeHomeConfirmation() {
    if (!screen_) return;
    screen_->closeHomeConfirmation();
    emit viewStateChanged();
}
void NetworksScreenFace::startRename(const QString& networkID) {
    if (!screen_) return;
    screen_->startRename(networkID.toStdString());
    emit viewStateChanged();
}
void NetworksScreenFace::cancelRename() {
    if (!screen_) return;
    screen_->cancelRename();
    emit viewStateChanged();
}
void NetworksScreenFace::saveRename() {
    if (!screen_) return;
    screen_->saveRename();
    emit viewStateChanged();
}
// No signal is sent from here: the known rows change when the model reports a new policy or
// network.
void NetworksScreenFace::forget(const QString& networkID) {
    if (screen_) screen_->forget(networkID.toStdString());
}
void NetworksScreenFace::setProfilesEnabled(bool on) {
    if (screen_) screen_->setProfilesEnabled(on);
}
void NetworksScreenFace::setNewNetworkProfile(const QString& profileID) {
    if (screen_) screen_->setNewNetworkProfile(profileID.toStdString());
}

// The edit is dropped when the field name is unknown, there is no presenter, or the policy holds
// no profile with that id.
void NetworksScreenFace::editProfile(const QString& profileID, const QString& field,
                                     const QString& value) {
    const auto which = fieldNamed(field);
    if (!screen_ || !which) return;
    const auto profile = state()->policy.profile(profileID.toStdString());
    if (!profile) return;
    // The free function works out the edit from the profile as it stands in the policy now, not
    // from the row QML was showing.
    screen_->applyEdit(protection::editProfile(*profile, *which, value.toStdString()));
}

// Builds complete lists and lets `setRows()` find the differences. Without a state both lists stay
// empty, which clears the models.
void NetworksScreenFace::refresh() {
    QList<QVariantMap> profiles;
    QList<QVariantMap> known;
    if (state()) {
        const auto& list = state()->policy.profiles;
        for (const NetworkProfile& profile : list) {
            QVariantList rows;
            for (const ProfileEditorRow& row : profileEditorRows(profile)) {
                rows << QVariantMap{{"field", QString::fromLatin1(fieldName(row.field))},
                                    {"title", qstr(row.title)},
                                    {"choices", choices(row.choices)},
                                    {"selection", qstr(row.selection)}};
            }
            // `last` marks the final profile by comparing ids; `back()` is reached only inside the
            // loop, so the list cannot be empty here.
            profiles << QVariantMap{{"id", qstr(profile.id)},
                                    {"name", qstr(profile.name)},
                                    {"rows", rows},
                                    {"localLabel", qstr(localDevicesLabel(profile))},
                                    {"last", profile.id == list.back().id}};
        }
        for (const KnownNetworkRow& row : knownNetworkRows(*state(), model_->core().now())) {
            // The position of the network's profile in the policy's list, which is also the order
            // of the `profiles` rows: with profiles a, b, c and profileID b it is 1. It stays -1
            // when no profile has that id.
            int profileIndex = -1;
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (list[i].id == row.profileID) profileIndex = static_cast<int>(i);
            }
            known << QVariantMap{
                {"profileIndex", profileIndex},     {"id", qstr(row.id)},
                {"name", qstr(row.name)},           {"wifi", row.wifi},
                {"current", row.current},           {"detail", qstr(row.detail)},
                {"profileID", qstr(row.profileID)}, {"optionsLabel", qstr(row.optionsLabel)}};
        }
    }
    // The rows are brought up to date before `changed` goes out, so a binding that reads both sees
    // one state.
    profiles_.setRows(profiles);
    known_.setRows(known);
    emit changed();
}

}  // namespace velmora::protection
