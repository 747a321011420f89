#pragma once
// The first-run flow's face for QML: the page, the step label, the install page's status line
// and button, the mode cards, and the flow's actions. The view sets `appModel` to the AppModel
// singleton; the face lives as long as the flow is shown.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <memory>

#include "app/screens/history-settings/OnboardingFlow.hpp"

namespace velmora {

class QuickAppModel;

class OnboardingFace : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(QString stepLabel READ stepLabel NOTIFY changed)
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString installButtonTitle READ installButtonTitle NOTIFY changed)
    // [{value, title, detail, selected}] in the order allowAndNotify, ask, block.
    Q_PROPERTY(QVariantList modes READ modes NOTIFY changed)
    // The install page's three rows: [{mark, title, detail}].
    Q_PROPERTY(QVariantList installSteps READ installSteps CONSTANT)

  public:
    explicit OnboardingFace(QObject* parent = nullptr);
    ~OnboardingFace() override;

    QObject* appModel() const;
    void setAppModel(QObject* model);

    int step() const { return flow_ ? flow_->step() : 0; }
    QString stepLabel() const;
    QString statusTone() const;
    QString statusText() const;
    QString installButtonTitle() const;
    QVariantList modes() const;
    QVariantList installSteps() const;

    // The fixed texts of the pages, by key, Linux wording applied.
    Q_INVOKABLE QString text(const QString& key) const;
    Q_INVOKABLE void go(int step);
    Q_INVOKABLE void pressInstallButton();
    Q_INVOKABLE void chooseMode(const QString& mode);
    Q_INVOKABLE void applyMode();
    Q_INVOKABLE void requestNotifications();
    Q_INVOKABLE void finish();

  signals:
    void appModelChanged();
    void changed();

  private:
    void act(const std::function<void(OnboardingFlow&)>& action);

    QPointer<QuickAppModel> quick_;
    std::unique_ptr<OnboardingFlow> flow_;
};

}  // namespace velmora
