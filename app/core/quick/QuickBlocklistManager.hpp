#pragma once
// The blocklist updater for QML (singleton "Blocklists" of module Velmora.App): whether a check
// runs, when the last one ended and its error, and a check on demand. Without an updater (the
// tests' windows) it reads as never checked and its check does nothing.

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QString>

#include "app/core/BlocklistManager.hpp"

class QQmlEngine;
class QJSEngine;

namespace velmora {

class QuickBlocklistManager : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Blocklists)
    QML_SINGLETON

    Q_PROPERTY(bool updating READ updating NOTIFY changed)
    Q_PROPERTY(QDateTime lastCheck READ lastCheck NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastError NOTIFY changed)

  public:
    // Takes the updater's change callback; `manager` may be null.
    explicit QuickBlocklistManager(BlocklistManager* manager, QObject* parent = nullptr);
    ~QuickBlocklistManager() override;

    // The instance QML gets; set by the app's entry before the engine loads anything. Without
    // one QML gets an instance without an updater.
    static void setShared(QuickBlocklistManager* lists);
    static QuickBlocklistManager* shared();
    static QuickBlocklistManager* create(QQmlEngine*, QJSEngine*);

    bool updating() const { return manager_ && manager_->updating(); }
    QDateTime lastCheck() const;
    QString lastError() const;
    std::optional<Date> lastCheckDate() const;
    std::optional<std::string> lastErrorText() const;

    Q_INVOKABLE void check(bool force);

  signals:
    void changed();

  private:
    BlocklistManager* manager_;
};

}  // namespace velmora
