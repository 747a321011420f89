/*
 * Keeps a current picture of the interfaces and reports when it changes. Path changes, a periodic
 * timer and one initial run all lead to refresh() on the monitor's serial queue, which builds a
 * new snapshot from the address list and the dynamic store, compares it with the last one and
 * calls onChange. currentSnapshot() reads on the same queue, so it sees a whole snapshot and no
 * lock is needed.
 */
#include "filter/identity/VPNMonitor.hpp"

#include "filter/engine/TunnelInterfaces.hpp"

namespace velmora {
namespace {

std::optional<std::string> textEntry(const std::optional<StoreValue>& dict, const char* key) {
    if (!dict || !dict->is_object()) return std::nullopt;
    auto it = dict->find(key);
    if (it == dict->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::shared_ptr<VPNMonitor> VPNMonitor::make(Dispatcher& dispatcher, NetworkServices services) {
    return std::make_shared<VPNMonitor>(dispatcher, std::move(services));
}

VPNMonitor::VPNMonitor(Dispatcher& dispatcher, NetworkServices services)
    : services_(std::move(services)), queue_(dispatcher.serialQueue(kQueueLabel)) {}

VPNMonitor::~VPNMonitor() {
    if (timer_) timer_->cancel();
}

void VPNMonitor::start() {
    if (services_.openStore) store_ = services_.openStore(kStoreName);
    // The monitor owns the timer, so a strong capture in the callback could keep the monitor alive
    // for good. weak_from_this() and shared_from_this() need a shared owner, which is why this
    // work cannot move to the constructor.
    std::weak_ptr<VPNMonitor> weak = weak_from_this();
    auto refreshWeakly = [weak] {
        if (auto self = weak.lock()) self->refresh();
    };
    if (services_.pathMonitor) {
        // The path monitor calls from a thread of its own; the refresh belongs on the queue.
        std::weak_ptr<SerialQueue> queue = queue_;
        services_.pathMonitor->start([queue, refreshWeakly] {
            if (auto q = queue.lock()) q->async(refreshWeakly);
        });
    }
    timer_ = queue_->timer(kFirstRefresh, kRefreshPeriod, refreshWeakly);
    queue_->async([self = shared_from_this()] { self->refresh(); });
}

void VPNMonitor::refresh() {
    InterfaceSnapshot next;
    next.addressesByInterface = interfaceAddresses();
    if (store_) {
        auto v4 = store_->copyValue("State:/Network/Global/IPv4");
        if (v4 && v4->is_object()) {
            next.primaryInterface = textEntry(v4, "PrimaryInterface");
            next.primaryService = textEntry(v4, "PrimaryService");
        }
        // IPv6 is asked only when IPv4 names no primary interface. Its service replaces the IPv4
        // one too, so that interface and service come from the same entry.
        if (!next.primaryInterface) {
            auto v6 = store_->copyValue("State:/Network/Global/IPv6");
            if (v6 && v6->is_object()) {
                next.primaryInterface = textEntry(v6, "PrimaryInterface");
                next.primaryService = textEntry(v6, "PrimaryService");
            }
        }
        if (next.primaryService) {
            std::string base = "Setup:/Network/Service/" + *next.primaryService;
            // The name is sought from most to least specific: the service's own, then its
            // interface's, then the interface subtype.
            next.serviceName = textEntry(store_->copyValue(base), "UserDefinedName");
            if (!next.serviceName) {
                auto iface = store_->copyValue(base + "/Interface");
                next.serviceName = textEntry(iface, "UserDefinedName");
                if (!next.serviceName) next.serviceName = textEntry(iface, "SubType");
            }
        }
    }
    next.physical = PhysicalNetwork::current(store_.get());

    bool changed = next.differsFrom(current_);
    // Stored even when nothing reportable changed, since a new primary service id alone does not
    // count as a change. It is also stored before onChange runs, on this same queue.
    current_ = next;
    if (changed && onChange) onChange(current_);
}

std::map<std::string, std::vector<std::string>> VPNMonitor::interfaceAddresses() {
    std::map<std::string, std::vector<std::string>> byInterface;
    auto list = services_.addresses ? services_.addresses->list() : std::nullopt;
    if (!list) return byInterface;
    for (const auto& entry : *list) {
        // Cuts off the IPv6 zone: "fe80::1%eth0" becomes "fe80::1". Without a "%", find gives npos
        // and the whole text stays.
        std::string text = entry.address.substr(0, entry.address.find('%'));
        byInterface[entry.interface].push_back(std::move(text));
    }
    return byInterface;
}

// Empty unless the primary interface is itself a tunnel; a tunnel that is up but not primary does
// not count.
std::vector<std::string> VPNMonitor::tunnelInterfaceAddresses(const InterfaceSnapshot& snapshot) {
    if (!snapshot.primaryInterface || !isTunnelInterfaceName(*snapshot.primaryInterface)) return {};
    auto it = snapshot.addressesByInterface.find(*snapshot.primaryInterface);
    return it == snapshot.addressesByInterface.end() ? std::vector<std::string>{} : it->second;
}

InterfaceSnapshot VPNMonitor::currentSnapshot() {
    return syncResult(*queue_, [this] { return current_; });
}

}  // namespace velmora
