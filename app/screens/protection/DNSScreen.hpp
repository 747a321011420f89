#pragma once
// The DNS filtering screen's view state and its edits. Every edit goes through apply(): the
// model's copy of the DNS settings changes at once, then the whole settings are sent, the DNS
// proxy is brought in line and, when filtering has just been switched on, the blocklists are
// checked. Lives as long as the screen; main queue only.

#include <functional>
#include <optional>
#include <string>

#include "app/core/AppModel.hpp"
#include "app/screens/protection/DNSLists.hpp"

namespace velmora::protection {

class DNSScreen {
  public:
    // `checkLists` runs the blocklist updater's check with the given force flag.
    DNSScreen(AppModel& model, std::function<void(bool force)> checkLists);

    void apply(DNSSettings next);
    void setFilteringOn(bool on);
    void setCategory(const std::string& id, bool on);
    void setBlockBypass(bool on);
    // Asks the system again to enable the DNS-proxy configuration.
    void askAgain();
    void updateNow();

    // The entry field: a refused text shows a toast and stays; an accepted one is placed on
    // `addTo` and the field is emptied.
    void addDomain();
    void removeEntry(const std::string& domain, ListKind kind);
    // A recent lookup's quick action; `forAnHour` gives the entry an expiry an hour from now.
    void addFromLookup(const std::string& name, ListKind kind, bool forAnHour);

    // View state.
    bool onlyBlocked = true;
    std::string newDomain;
    ListKind addTo = ListKind::block;
    std::string query;

  private:
    AppModel& model_;
    std::function<void(bool)> checkLists_;
};

}  // namespace velmora::protection
