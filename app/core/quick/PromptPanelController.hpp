#pragma once
// The prompt panel's controller: the PromptCenter's panel (a QML Window made once, floating,
// never activated) and the card's state and texts for the QML to bind. Every text comes from
// the core's prompt texts; the QML only lays them out.

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <QVariantList>
#include <QWindow>
#include <memory>

#include "app/core/PreferenceStore.hpp"
#include "app/core/PromptCenter.hpp"
#include "platform/base/Clock.hpp"

namespace velmora {

class PromptPanelController final : public QObject, public PromptPanel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app")

    Q_PROPERTY(bool hasPrompt READ hasPrompt NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString trustLabel READ trustLabel NOTIFY changed)
    Q_PROPERTY(QString appPath READ appPath NOTIFY changed)
    Q_PROPERTY(QString appBundlePath READ appBundlePath NOTIFY changed)
    Q_PROPERTY(QString direction READ direction NOTIFY changed)
    Q_PROPERTY(bool identityChanged READ identityChanged NOTIFY changed)
    Q_PROPERTY(QVariantList detailRows READ detailRows NOTIFY changed)
    Q_PROPERTY(QString countdown READ countdown NOTIFY changed)
    Q_PROPERTY(QString duration READ duration NOTIFY changed)
    Q_PROPERTY(QString scope READ scope NOTIFY changed)
    Q_PROPERTY(bool scopeEnabled READ scopeEnabled NOTIFY changed)
    Q_PROPERTY(QVariantList durationOptions READ durationOptions CONSTANT)
    Q_PROPERTY(QVariantList scopeOptions READ scopeOptions CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY styleChanged)
    Q_PROPERTY(QString accent READ accent WRITE setAccent NOTIFY styleChanged)

  public:
    // The panel is made in `engine` on first presentation; `clock` gives the countdown's now.
    PromptPanelController(QQmlEngine& engine, Clock& clock, QObject* parent = nullptr);
    ~PromptPanelController() override;

    // Set once, right after the center is made over this panel.
    void setCenter(PromptCenter* center);
    // The card follows the window's theme preferences ("vl.style", "vl.accent").
    void setPreferences(PreferenceStore& preferences);

    // PromptPanel
    void present() override;
    void orderOut() override;

    // The window, once made (for the shell and the tests).
    QWindow* window() const { return window_; }

    bool hasPrompt() const { return center_ && center_->current(); }
    QString headline() const;
    QString trustLabel() const;
    QString appPath() const;
    QString appBundlePath() const;
    QString direction() const;
    bool identityChanged() const;
    QVariantList detailRows() const;
    QString countdown() const;
    QString duration() const;
    QString scope() const;
    bool scopeEnabled() const { return duration_ != PromptDuration::once; }
    QVariantList durationOptions() const;
    QVariantList scopeOptions() const;
    QVariantMap texts() const;
    QString style() const { return style_; }
    QString accent() const { return accent_; }
    void setStyle(const QString& style);
    void setAccent(const QString& accent);

    Q_INVOKABLE void setDuration(const QString& duration);
    Q_INVOKABLE void setScope(const QString& scope);
    // "allow" or "block": the decision goes to the center with the chosen duration and scope.
    Q_INVOKABLE void answer(const QString& action);
    // Called on every tick of the countdown (each second while shown).
    Q_INVOKABLE void tick();

  signals:
    void changed();
    void styleChanged();

  private:
    void queueChanged();
    void makeWindow();
    void place();

    QQmlEngine& engine_;
    Clock& clock_;
    PromptCenter* center_ = nullptr;
    QPointer<QWindow> window_;
    std::unique_ptr<QObject> windowObject_;
    QTimer ticker_;
    std::optional<UUID> shownID_;
    PromptDuration duration_ = PromptDuration::once;
    PromptScope scope_ = PromptScope::anyDestination;
    QString style_ = QStringLiteral("glass");
    QString accent_ = QStringLiteral("frost");
};

}  // namespace velmora
