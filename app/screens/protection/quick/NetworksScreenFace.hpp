/*
 * Declares what QML reads and calls on the networks screen. Values derived from the app state
 * share the `changed` signal; the rename sheet and the Home confirmation live in the presenter and
 * share `viewStateChanged`. QML has to set `model` first: until then there is no presenter, both
 * flags read false and the edits do nothing. The two row models exist from construction, so views
 * can attach to them before that.
 */
#pragma once
// The networks screen for QML: the current network card, the profile editors and the known
// networks (list models updated by rows), the rename sheet and the Home confirmation, and the
// edits. Made by the screen with `model: AppModel`.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <memory>

#include "app/screens/common/quick/KeyedRowsModel.hpp"
#include "QuickAppModel.hpp"
#include "app/screens/protection/NetworksScreen.hpp"

namespace velmora::protection {

// The fixed texts and choice lists are CONSTANT and do not depend on the model, so QML reads them
// once.
class NetworksScreenFace : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(QVariantList currentChoices READ currentChoices CONSTANT)
    Q_PROPERTY(QVariantList newChoices READ newChoices CONSTANT)
    Q_PROPERTY(bool profilesEnabled READ profilesEnabled NOTIFY changed)
    Q_PROPERTY(QVariantMap card READ card NOTIFY changed)
    Q_PROPERTY(QString newNetworkProfile READ newNetworkProfile NOTIFY changed)
    Q_PROPERTY(QVariantList profileChoices READ profileChoices NOTIFY changed)
    Q_PROPERTY(QObject* profiles READ profiles CONSTANT)
    Q_PROPERTY(QObject* knownNetworks READ knownNetworks CONSTANT)
    Q_PROPERTY(QString knownCount READ knownCount NOTIFY changed)
    // The rename sheet and the Home confirmation.
    Q_PROPERTY(bool renaming READ renaming NOTIFY viewStateChanged)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY viewStateChanged)
    Q_PROPERTY(bool confirmHome READ confirmHome NOTIFY viewStateChanged)

  public:
    explicit NetworksScreenFace(QObject* parent = nullptr);
    ~NetworksScreenFace() override;

    QObject* model() const { return model_; }
    void setModel(QObject* model);
    QVariantMap texts() const;
    QVariantList currentChoices() const;
    QVariantList newChoices() const;
    bool profilesEnabled() const;
    QVariantMap card() const;
    QString newNetworkProfile() const;
    QVariantList profileChoices() const;
    // Points at a member, so it stays valid as long as the face does, and a change of model alters
    // the rows but not the pointer.
    QObject* profiles() { return &profiles_; }
    QObject* knownNetworks() { return &known_; }
    QString knownCount() const;
    // The sheet counts as open while the presenter holds a value in `renaming`; there is no
    // separate flag to keep in step.
    bool renaming() const { return screen_ && screen_->renaming.has_value(); }
    QString newName() const;
    void setNewName(const QString& name);
    bool confirmHome() const { return screen_ && screen_->confirmHome.has_value(); }

    Q_INVOKABLE void chooseProfile(const QString& profileID, const QString& networkID);
    Q_INVOKABLE void useHome();
    Q_INVOKABLE void closeHomeConfirmation();
    Q_INVOKABLE void startRename(const QString& networkID);
    Q_INVOKABLE void cancelRename();
    Q_INVOKABLE void saveRename();
    Q_INVOKABLE void forget(const QString& networkID);
    Q_INVOKABLE void setProfilesEnabled(bool on);
    Q_INVOKABLE void setNewNetworkProfile(const QString& profileID);
    // A profile editor's pick: the field's name and the chosen value.
    Q_INVOKABLE void editProfile(const QString& profileID, const QString& field,
                                 const QString& value);

  signals:
    void modelChanged();
    void changed();
    void viewStateChanged();

  private:
    const AppState* state() const;
    // Connected to the model's signals through `attachScreen()`, which also calls it once after a
    // new model is set.
    void refresh();

    // Not owned: it turns null when the model is destroyed, and `state()` then gives none.
    QPointer<QuickAppModel> model_;
    std::unique_ptr<NetworksScreen> screen_;
    KeyedRowsModel profiles_;
    KeyedRowsModel known_;
};

}  // namespace velmora::protection
