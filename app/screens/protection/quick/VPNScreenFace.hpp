/*
 * Lets QML bind to a VPNScreen held inside a QObject. Bindings read through the getters and are
 * evaluated again on one of three signals: modelChanged for the model, changed for the values
 * shown, viewStateChanged for the two confirmation flags. The two row models are members whose
 * address stays the same, so their properties are CONSTANT and row changes reach the views through
 * the models themselves. Requests from QML come in through the invokable methods.
 */
#pragma once
// The VPN screen for QML: the tunnel card, the components and the recent blocks (list models
// updated by rows), the kill switch with its confirmation, Lockdown with its confirmation, and
// the edits. Made by the screen with `model: AppModel`; the blocks load when it is made and
// again when the VPN state changes.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "app/screens/common/quick/KeyedRowsModel.hpp"
#include "QuickAppModel.hpp"
#include "app/screens/protection/VPNScreen.hpp"

namespace velmora::protection {

// QML makes the object first and assigns model afterwards, so getters can run while there is no
// screen yet.
class VPNScreenFace : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(QVariantList modeChoices READ modeChoices CONSTANT)
    // The tunnel card.
    Q_PROPERTY(QString tunnelLabel READ tunnelLabel NOTIFY changed)
    Q_PROPERTY(QString tunnelTone READ tunnelTone NOTIFY changed)
    Q_PROPERTY(QVariantList tunnelRows READ tunnelRows NOTIFY changed)
    Q_PROPERTY(QString otherVPNNote READ otherVPNNote NOTIFY changed)
    Q_PROPERTY(QStringList evidence READ evidence NOTIFY changed)
    Q_PROPERTY(QString appButton READ appButton NOTIFY changed)
    // The components card.
    Q_PROPERTY(QObject* components READ components CONSTANT)
    Q_PROPERTY(QString componentsEmptyText READ componentsEmptyText NOTIFY changed)
    // The kill switch and Lockdown.
    Q_PROPERTY(QString chipLabel READ chipLabel NOTIFY changed)
    Q_PROPERTY(QString chipTone READ chipTone NOTIFY changed)
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(QString overrideTitle READ overrideTitle NOTIFY changed)
    Q_PROPERTY(bool allowsLAN READ allowsLAN NOTIFY changed)
    Q_PROPERTY(bool allowsCaptivePortal READ allowsCaptivePortal NOTIFY changed)
    Q_PROPERTY(bool lockdown READ lockdown NOTIFY changed)
    Q_PROPERTY(QString lockdownChip READ lockdownChip NOTIFY changed)
    Q_PROPERTY(bool confirmLockdown READ confirmLockdown NOTIFY viewStateChanged)
    Q_PROPERTY(bool confirmStrict READ confirmStrict NOTIFY viewStateChanged)
    // The recent blocks.
    Q_PROPERTY(QObject* blocks READ blocks CONSTANT)

  public:
    explicit VPNScreenFace(QObject* parent = nullptr);
    ~VPNScreenFace() override;

    // Gives null once the model has been destroyed, because model_ is a QPointer.
    QObject* model() const { return model_; }
    void setModel(QObject* model);
    QVariantMap texts() const;
    QVariantList modeChoices() const;
    QString tunnelLabel() const;
    QString tunnelTone() const;
    QVariantList tunnelRows() const;
    QString otherVPNNote() const;
    QStringList evidence() const;
    QString appButton() const;
    // The model is a member, not a heap object, so QML must not own it. A property read leaves
    // ownership with C++.
    QObject* components() { return &components_; }
    QString componentsEmptyText() const;
    QString chipLabel() const;
    QString chipTone() const;
    QString mode() const;
    QString explanation() const;
    QString overrideTitle() const;
    bool allowsLAN() const;
    bool allowsCaptivePortal() const;
    bool lockdown() const;
    QString lockdownChip() const;
    // False while there is no screen, so the confirmation stays closed until a model has been set.
    bool confirmLockdown() const { return screen_ && screen_->confirmLockdown; }
    bool confirmStrict() const { return screen_ && screen_->confirmStrict; }
    QObject* blocks() { return &blocks_; }

    Q_INVOKABLE void pickMode(const QString& mode);
    Q_INVOKABLE void useStrict();
    Q_INVOKABLE void closeStrictConfirmation();
    // allowsLAN and allowsCaptivePortal have no WRITE, so QML cannot assign them. It calls these
    // methods, and its bindings read the value again on changed.
    Q_INVOKABLE void setAllowsLAN(bool on);
    Q_INVOKABLE void setAllowsCaptivePortal(bool on);
    Q_INVOKABLE void lockdownButton();
    Q_INVOKABLE void turnOnLockdown();
    Q_INVOKABLE void closeLockdownConfirmation();
    Q_INVOKABLE void openVPNApp();
    // "See all in History", "Networks".
    Q_INVOKABLE void showSection(const QString& section);

  signals:
    void modelChanged();
    void changed();
    void viewStateChanged();

  private:
    const AppState* state() const;
    void refresh();
    void refreshBlocks();
    template <class F>
    void act(F f) {
        // Without a screen the action is dropped and no signal goes out.
        if (!screen_) return;
        f(*screen_);
        // Emitted after f returns, so bindings that read the confirmation flags see the new
        // values. It does not stand in for changed, which the other properties listen to.
        emit viewStateChanged();
    }

    // Not owned here.
    QPointer<QuickAppModel> model_;
    // Owned here, and declared after model_ so that it is destroyed before it.
    std::unique_ptr<VPNScreen> screen_;
    KeyedRowsModel components_;
    KeyedRowsModel blocks_;
};

}  // namespace velmora::protection
