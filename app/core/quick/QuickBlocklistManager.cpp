/*
 * Puts a BlocklistManager behind a QML singleton: property reads and check() pass through to the
 * updater, and its change callback becomes the changed() signal. The file-level pointer decides
 * which instance create() hands to the engine, so setShared() has to run before QML first asks for
 * one.
 */
#include "QuickBlocklistManager.hpp"

#include <QQmlEngine>

namespace velmora {

namespace {
QuickBlocklistManager* sharedLists = nullptr;
}

QuickBlocklistManager::QuickBlocklistManager(BlocklistManager* manager, QObject* parent)
    : QObject(parent), manager_(manager) {
    if (manager_) manager_->setOnChange([this] { emit changed(); });
}

QuickBlocklistManager::~QuickBlocklistManager() {
    // The callback captures this, so it is emptied here; the updater must still be alive when the
    // wrapper is destroyed.
    if (manager_) manager_->setOnChange({});
    if (sharedLists == this) sharedLists = nullptr;
}

void QuickBlocklistManager::setShared(QuickBlocklistManager* lists) {
    sharedLists = lists;
}

QuickBlocklistManager* QuickBlocklistManager::shared() {
    if (!sharedLists) {
        // Lives for the process, like the one the program installs.
        static QuickBlocklistManager* none = new QuickBlocklistManager(nullptr);
        return none;
    }
    return sharedLists;
}

QuickBlocklistManager* QuickBlocklistManager::create(QQmlEngine*, QJSEngine*) {
    QuickBlocklistManager* lists = shared();
    // Otherwise the engine would take ownership and delete an object that C++ still points to.
    QQmlEngine::setObjectOwnership(lists, QQmlEngine::CppOwnership);
    return lists;
}

std::optional<Date> QuickBlocklistManager::lastCheckDate() const {
    return manager_ ? manager_->lastCheck() : std::nullopt;
}

std::optional<std::string> QuickBlocklistManager::lastErrorText() const {
    return manager_ ? manager_->lastError() : std::nullopt;
}

QDateTime QuickBlocklistManager::lastCheck() const {
    const auto date = lastCheckDate();
    if (!date) return {};
    // Fractions of a millisecond are cut off: 1.2345 s becomes 1234.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date->secondsSince1970 * 1000));
}

QString QuickBlocklistManager::lastError() const {
    const auto error = lastErrorText();
    return error ? QString::fromStdString(*error) : QString();
}

void QuickBlocklistManager::check(bool force) {
    if (manager_) manager_->check(force);
}

}  // namespace velmora
