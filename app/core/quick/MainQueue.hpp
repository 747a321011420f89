#pragma once
// The app's main queue on the Qt event loop: jobs posted from any thread run on the GUI thread
// in the order they were posted, delays and timers are QTimers of the GUI thread. The app core
// is handed this queue, so everything it delivers reaches the model on the GUI thread.

#include <memory>
#include <string>

#include <QObject>

#include "platform/base/Dispatch.hpp"

namespace velmora {

class MainQueue final : public SerialQueue {
  public:
    // Must be made on the GUI thread, after the QCoreApplication.
    static std::shared_ptr<MainQueue> create(std::string label = "net.velmoravpn.firewall.main");
    ~MainQueue() override;

    const std::string& label() const override { return label_; }
    void async(Job job) override;
    void asyncAfter(double delay, Job job) override;
    std::unique_ptr<PendingJob> asyncAfterCancellable(double delay, Job job) override;
    std::unique_ptr<Timer> timer(double firstAfter, double period, Job handler) override;
    // True on the GUI thread.
    bool isCurrent() const override;
    // Waits for the job on the GUI thread's event loop; runs it at once on the GUI thread.
    void sync(Job job) override;

  private:
    explicit MainQueue(std::string label);
    std::string label_;
    // Lives on the GUI thread; jobs are queued calls on it. Deleted with the queue.
    std::unique_ptr<QObject> context_;
};

}  // namespace velmora
