#pragma once
// The connection details pane for QML: the selected record's look while the app model still holds
// it, rebuilt on every change of the records (so an open connection's duration runs on), and
// the pane's four actions.
//
//   ConnectionDetailsFace { id: details; appModel: AppModel }
//   ConnectionDetailPane { visible: details.present; face: details }

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/screens/activity/ConnectionDetails.hpp"

namespace velmora {

class QuickAppModel;

class ConnectionDetailsFace : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(bool present READ present NOTIFY lookChanged)
    Q_PROPERTY(QString appName READ appName NOTIFY lookChanged)
    Q_PROPERTY(QString appPath READ appPath NOTIFY lookChanged)
    Q_PROPERTY(QString bundlePath READ bundlePath NOTIFY lookChanged)
    Q_PROPERTY(QString signerText READ signerText NOTIFY lookChanged)
    Q_PROPERTY(QString direction READ direction NOTIFY lookChanged)
    Q_PROPERTY(QString verdict READ verdict NOTIFY lookChanged)
    Q_PROPERTY(bool showsClosedChip READ showsClosedChip NOTIFY lookChanged)
    Q_PROPERTY(QString reason READ reason NOTIFY lookChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY lookChanged)
    Q_PROPERTY(bool offersAllow READ offersAllow NOTIFY lookChanged)
    Q_PROPERTY(QString destinationButton READ destinationButton NOTIFY lookChanged)
    Q_PROPERTY(QString directionButton READ directionButton NOTIFY lookChanged)
    Q_PROPERTY(QString appsLink READ appsLink NOTIFY lookChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

  public:
    explicit ConnectionDetailsFace(QObject* parent = nullptr);

    QObject* appModel() const;
    void setAppModel(QObject* model);
    void setModel(QuickAppModel* model);

    bool present() const { return record_.has_value(); }
    QString appName() const;
    QString appPath() const;
    QString bundlePath() const;
    QString signerText() const;
    QString direction() const;
    QString verdict() const;
    bool showsClosedChip() const { return look_.showsClosedChip; }
    QString reason() const;
    QVariantList rows() const;
    bool offersAllow() const { return look_.offersAllow; }
    QString destinationButton() const;
    QString directionButton() const;
    QString appsLink() const;
    // "why", "actions", "note", "path", "close", "closed".
    QVariantMap texts() const;

    Q_INVOKABLE void destinationAction();
    Q_INVOKABLE void blockDirection();
    Q_INVOKABLE void openInApps();
    Q_INVOKABLE void close();

    void refresh();

  signals:
    void appModelChanged();
    void lookChanged();

  private:
    QPointer<QuickAppModel> model_;
    std::optional<ConnectionRecord> record_;
    ConnectionDetails look_{};
};

}  // namespace velmora
