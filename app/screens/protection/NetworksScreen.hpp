#pragma once
// The networks screen's view state and its edits: the profile choice for a network (Home asks
// first), the rename sheet, forgetting, the profiles switch, the profile for networks not
// chosen yet and the profile edits. Profile edits change the model at once; assigning,
// renaming and forgetting wait for the service's reply. Main queue only.

#include <optional>
#include <string>

#include "app/core/AppModel.hpp"

namespace velmora::protection {

class NetworksScreen {
  public:
    explicit NetworksScreen(AppModel& model);

    // A pick in the current network's control or a known network's picker.
    void chooseProfile(const std::string& profileID, const KnownNetwork& network);
    void chooseProfile(const std::string& profileID, const std::string& networkID);
    // The Home confirmation's action, and its closing by any means.
    void useHome();
    void closeHomeConfirmation();

    void startRename(const std::string& networkID);
    void cancelRename();
    // Sends the name exactly as typed, with the profile the network had when the sheet opened.
    void saveRename();
    void forget(const std::string& networkID);

    void setProfilesEnabled(bool on);
    void setNewNetworkProfile(const std::string& profileID);
    // The change handler of every profile editor: the whole updated profile.
    void applyEdit(const NetworkProfile& updated);

    // View state.
    std::optional<KnownNetwork> renaming;
    std::string newName;
    std::optional<KnownNetwork> confirmHome;

  private:
    std::optional<KnownNetwork> known(const std::string& networkID) const;
    AppModel& model_;
};

}  // namespace velmora::protection
