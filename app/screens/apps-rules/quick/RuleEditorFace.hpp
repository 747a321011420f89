/*
 * Holds one open editor sheet for QML: setters take the user's input, and getters give back the
 * values the sheet shows. Every property that isn't constant shares the signal changed(), so one
 * emission makes QML read them all again. RulesScreenFace creates the object, passes in the rule
 * and two callbacks, and forwards its model's policy and app signals to changed(). On save it sets
 * the busy flag, then clears it if the save fails or closes the sheet if it succeeds.
 */
#pragma once
// The rule editor sheet's face: the form of RuleEditor.hpp as properties, re-derived (built
// rule, message, summary, title, choices) whenever a field or the model changes. Saving hands
// the rule to the screen, which keeps the sheet open and busy until the service answers.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

#include "app/screens/apps-rules/RuleEditor.hpp"

namespace velmora {
class AppModel;
}

namespace velmora::screens {

// Belongs to one sheet: RulesScreenFace::openEditor() makes a new one for each rule opened, as a
// child of the screen, and closeEditor() schedules its deletion.
class RuleEditorFace : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY changed)
    Q_PROPERTY(QVariantList appChoices READ appChoices NOTIFY changed)
    Q_PROPERTY(int appIndex READ appIndex NOTIFY changed)
    Q_PROPERTY(QString direction READ direction WRITE setDirection NOTIFY changed)
    Q_PROPERTY(QVariantList remoteKinds READ remoteKinds CONSTANT)
    Q_PROPERTY(int remoteKindIndex READ remoteKindIndex WRITE setRemoteKindIndex NOTIFY changed)
    Q_PROPERTY(bool showsRemoteText READ showsRemoteText NOTIFY changed)
    Q_PROPERTY(QString remotePlaceholder READ remotePlaceholder NOTIFY changed)
    Q_PROPERTY(QString remoteText READ remoteText WRITE setRemoteText NOTIFY changed)
    Q_PROPERTY(bool showsHostHint READ showsHostHint NOTIFY changed)
    Q_PROPERTY(QString hostHint READ hostHint CONSTANT)
    Q_PROPERTY(QString portRowTitle READ portRowTitle NOTIFY changed)
    Q_PROPERTY(QString portKind READ portKind WRITE setPortKind NOTIFY changed)
    Q_PROPERTY(QString portA READ portA WRITE setPortA NOTIFY changed)
    Q_PROPERTY(QString portB READ portB WRITE setPortB NOTIFY changed)
    Q_PROPERTY(QString proto READ proto WRITE setProto NOTIFY changed)
    Q_PROPERTY(QString action READ action WRITE setAction NOTIFY changed)
    Q_PROPERTY(QVariantList expiryOptions READ expiryOptions NOTIFY changed)
    Q_PROPERTY(QString expiry READ expiry WRITE setExpiry NOTIFY changed)
    Q_PROPERTY(bool showsNetworks READ showsNetworks NOTIFY changed)
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY changed)
    Q_PROPERTY(QString scopeLine READ scopeLine NOTIFY changed)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY changed)

  public:
    // `save` receives the finished rule; `cancel` closes the sheet.
    RuleEditorFace(AppModel& model, FirewallRule rule,
                   std::function<void(FirewallRule)> save, std::function<void()> cancel,
                   QObject* parent = nullptr);

    QString title() const;
    QString message() const;
    QString summary() const;
    bool canSave() const;
    bool busy() const { return busy_; }
    // Depends on busy_ like busy() does, so a change of the flag reaches the button's text only
    // through changed().
    QString saveLabel() const { return busy_ ? QStringLiteral("Saving\u2026") : QStringLiteral("Save rule"); }
    QVariantList appChoices() const;
    // The property has no WRITE, so QML can't assign the index; a selection comes in through
    // pickApp().
    int appIndex() const;
    QString direction() const;
    void setDirection(const QString& direction);
    // Declared CONSTANT, so bindings aren't told of a later change; the list must not depend on
    // the form or the model.
    QVariantList remoteKinds() const;
    int remoteKindIndex() const;
    void setRemoteKindIndex(int index);
    bool showsRemoteText() const;
    QString remotePlaceholder() const;
    QString remoteText() const;
    void setRemoteText(const QString& text);
    bool showsHostHint() const;
    QString hostHint() const;
    QString portRowTitle() const;
    QString portKind() const;
    void setPortKind(const QString& kind);
    QString portA() const;
    void setPortA(const QString& text);
    QString portB() const;
    void setPortB(const QString& text);
    QString proto() const;
    void setProto(const QString& proto);
    QString action() const;
    void setAction(const QString& action);
    QVariantList expiryOptions() const;
    QString expiry() const;
    void setExpiry(const QString& expiry);
    bool showsNetworks() const;
    QVariantList profiles() const;
    QString scopeLine() const;
    QString note() const;
    void setNote(const QString& note);

    Q_INVOKABLE void pickApp(int index);
    // A program picked in the file dialog (a local file URL or path).
    Q_INVOKABLE void chooseAppFile(const QString& urlOrPath);
    Q_INVOKABLE void setProfileTicked(const QString& profileID, bool ticked);
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

    // The screen's side of a save: busy until the reply; a failed save leaves the input.
    void setBusy(bool busy);
    // A reference into this object, valid only while the editor lives and showing later edits too.
    const RuleEditorForm& form() const { return form_; }

  signals:
    // Also the target of signal-to-signal connections in RulesScreenFace::openEditor(), so an
    // added parameter would have to be supplied by those model signals as well.
    void changed();

  private:
    Date now() const;
    // Emits without comparing old and new values; a setter that should stay quiet on an unchanged
    // value has to check before calling this.
    void edited() { emit changed(); }

    // Held by reference, so the app model must outlive the editor.
    AppModel& model_;
    RuleEditorForm form_;
    std::function<void(FirewallRule)> save_;
    // Leads to RulesScreenFace::closeEditor(), which uses deleteLater(), so this object still
    // exists when the callback returns.
    std::function<void()> cancel_;
    bool busy_ = false;
};

}  // namespace velmora::screens
