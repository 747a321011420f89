#pragma once
// The service activation on Linux: the filtering service is the systemd unit
// "velmora-filter.service". Activation enables and starts it, deactivation stops and disables
// it, through org.freedesktop.systemd1 on the system bus. Before that the app asks polkit, on
// the same bus, whether it may manage unit files: when polkit needs to ask the user, that is the
// "needs approval" step and its dialog is shown; a dismissed dialog is the cancelled case (code
// 11). A refusal goes on to systemd, whose error message becomes the failure's text.

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>

#include "app/core/ServiceActivation.hpp"

namespace velmora {

inline constexpr const char* kFilterServiceUnit = "velmora-filter.service";

class SystemdServiceActivation final : public QObject, public ServiceActivation {
    Q_OBJECT
  public:
    explicit SystemdServiceActivation(QDBusConnection bus, QString unit = kFilterServiceUnit,
                                      QObject* parent = nullptr);
    ~SystemdServiceActivation() override;

    void submit(std::shared_ptr<const ServiceRequest> request,
                ServiceRequestEvents events) override;

  private slots:
    void jobRemoved(uint id, const QDBusObjectPath& job, const QString& unit,
                    const QString& result);

  private:
    struct Run;
    void authorise(std::shared_ptr<Run> run, bool interactive);
    void proceed(std::shared_ptr<Run> run);
    void enable(std::shared_ptr<Run> run);
    void disable(std::shared_ptr<Run> run);
    static void finish(std::shared_ptr<Run> run);
    // Calls a manager method that may ask for authorisation and goes on with `next`.
    void callManager(std::shared_ptr<Run> run, const char* method, const QVariantList& arguments,
                     std::function<void(std::shared_ptr<Run>)> next);
    // Calls StartUnit or StopUnit and continues with `next` once the job is done.
    void runJob(std::shared_ptr<Run> run, const char* method,
                std::function<void(std::shared_ptr<Run>)> next, bool tolerateNoSuchUnit);
    void fail(const std::shared_ptr<Run>& run, const QString& message);

    QDBusConnection bus_;
    QString unit_;
    // Jobs waited for, by object path, and the results of jobs that ended before their
    // start's reply was read.
    std::map<QString, std::function<void(const QString&)>> waiting_;
    std::map<QString, QString> ended_;
    int jobCallsInFlight_ = 0;  // ended_ is kept only while some are
};

}  // namespace velmora
