#pragma once
// One app per user session: the first launch listens on a local socket in the user's runtime
// directory; a later launch finds it there, asks it to show its window, and exits.

#include <QObject>
#include <QString>

class QLocalServer;

namespace velmora {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // `name` is the socket's file name; tests pass names of their own.
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first one and now listens; false when another instance
    // answered (it has been asked to show its window) or the socket could not be made.
    bool becomePrimary();
    QString serverName() const { return name_; }

  signals:
    // Another launch asked this instance to show its main window.
    void showRequested();

  private:
    bool askRunningInstance();

    QString name_;
    QLocalServer* server_ = nullptr;
};

// The socket's path in this user's runtime directory.
QString defaultInstanceName();

}  // namespace velmora
