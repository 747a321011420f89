/*
 * Handles the choices made for known networks and their profiles, and passes them on to the model.
 * Two actions take two steps: choosing the home profile and renaming each keep a copy of the
 * network until the user confirms or cancels. Model calls pass an empty optional for what the
 * action doesn't set.
 */
#include "app/screens/protection/NetworksScreen.hpp"

namespace velmora::protection {

NetworksScreen::NetworksScreen(AppModel& model) : model_(model) {}

// Returns a copy, so a network kept for a dialog doesn't depend on the model's list staying
// unchanged.
std::optional<KnownNetwork> NetworksScreen::known(const std::string& networkID) const {
    for (const KnownNetwork& network : model_.state().policy.networks) {
        if (network.id == networkID) return network;
    }
    return std::nullopt;
}

void NetworksScreen::chooseProfile(const std::string& profileID, const KnownNetwork& network) {
    // Nothing is assigned yet for "home"; the network waits in `confirmHome` until useHome() or
    // closeHomeConfirmation().
    if (profileID == "home") {
        confirmHome = network;
        return;
    }
    model_.assignNetwork(network.id, profileID, std::nullopt);
}

void NetworksScreen::chooseProfile(const std::string& profileID, const std::string& networkID) {
    // An id that is no longer in the policy is ignored.
    if (auto network = known(networkID)) chooseProfile(profileID, *network);
}

void NetworksScreen::useHome() {
    // Without a pending confirmation nothing is sent, so a second call has no effect.
    if (confirmHome) model_.assignNetwork(confirmHome->id, "home", std::nullopt);
    confirmHome.reset();
}

void NetworksScreen::closeHomeConfirmation() {
    confirmHome.reset();
}

void NetworksScreen::startRename(const std::string& networkID) {
    auto network = known(networkID);
    if (!network) return;
    // Fills the field with the current name, read before `network` is moved from on the next line.
    newName = network->name;
    renaming = std::move(network);
}

void NetworksScreen::cancelRename() {
    renaming.reset();
}

void NetworksScreen::saveRename() {
    if (!renaming) return;
    // The new name goes out together with the profile id from the copy made when renaming began.
    model_.assignNetwork(renaming->id, renaming->profileID, newName);
    renaming.reset();
}

void NetworksScreen::forget(const std::string& networkID) {
    model_.forgetNetwork(networkID);
}

void NetworksScreen::setProfilesEnabled(bool on) {
    model_.updateProfiles(std::nullopt, on, std::nullopt);
}

void NetworksScreen::setNewNetworkProfile(const std::string& profileID) {
    model_.updateProfiles(std::nullopt, std::nullopt, profileID);
}

// The model takes the whole list, so one profile is swapped in a copy, at the same position. If no
// id matches, the list is sent unchanged and nothing is added.
void NetworksScreen::applyEdit(const NetworkProfile& updated) {
    std::vector<NetworkProfile> profiles = model_.state().policy.profiles;
    for (NetworkProfile& profile : profiles) {
        if (profile.id == updated.id) {
            profile = updated;
            break;
        }
    }
    model_.updateProfiles(std::move(profiles), std::nullopt, std::nullopt);
}

}  // namespace velmora::protection
