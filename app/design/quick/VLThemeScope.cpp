/*
 * Resolves the theme at an object by merging its own values over those inherited from the parent
 * item, the window or the default. A scope listens to its parent scope's changed signal, so a new
 * style on an ancestor travels down through refresh() until a scope's result stays the same.
 * Setters and resets change the scope's own values and then call refresh() too.
 */
#include "VLThemeScope.hpp"

#include <QtQml/qqml.h>
#include <QQuickItem>
#include <QQuickWindow>

#include "QtValues.hpp"
#include "WindowDefaults.hpp"

namespace velmora {
namespace {

VLThemeAttached* scopeOf(QObject* object) {
    // Passing true creates the attached object if it is missing, and its constructor does the same
    // for its own parent, so one lookup can build the chain up to the root.
    return qobject_cast<VLThemeAttached*>(qmlAttachedPropertiesObject<VLThemeScope>(object, true));
}

}  // namespace

VLThemeAttached::VLThemeAttached(QObject* owner) : QObject(owner), owner_(owner) {
    if (auto* item = qobject_cast<QQuickItem*>(owner)) {
        connect(item, &QQuickItem::parentChanged, this, &VLThemeAttached::followParent);
        connect(item, &QQuickItem::windowChanged, this, &VLThemeAttached::followParent);
    }
    applyWindowDefaults(qobject_cast<QQuickWindow*>(owner));
    followParent();
}

QObject* VLThemeAttached::parentScopeOwner() const {
    if (auto* item = qobject_cast<QQuickItem*>(owner_)) {
        if (item->parentItem()) return item->parentItem();
        return item->window();
    }
    if (qobject_cast<QWindow*>(owner_)) return nullptr;  // a window is a scene root
    return owner_->parent();
}

void VLThemeAttached::followParent() {
    QObject* parentOwner = parentScopeOwner();
    VLThemeAttached* parent = parentOwner ? scopeOf(parentOwner) : nullptr;
    if (parent != parent_) {
        // Dropping the old link first keeps a reparented item from reacting to its former
        // ancestor.
        disconnect(parentConnection_);
        parent_ = parent;
        if (parent)
            parentConnection_ =
                connect(parent, &VLThemeAttached::changed, this, &VLThemeAttached::refresh);
    }
    refresh();
}

void VLThemeAttached::refresh() {
    const VLTheme inherited = parent_ ? parent_->resolved() : VLTheme::environmentDefault();
    // Style and accent fall back separately: an item that sets just the accent still takes its
    // style from the parent.
    const VLTheme next(ownStyle_.value_or(inherited.style), ownAccent_.value_or(inherited.accent));
    if (next == resolved_) return;
    resolved_ = next;
    emit changed();
}

QString VLThemeAttached::style() const {
    return toQString(rawValue(resolved_.style));
}
QString VLThemeAttached::accent() const {
    return toQString(rawValue(resolved_.accent));
}

void VLThemeAttached::setStyle(const QString& raw) {
    ownStyle_ = styleFromRaw(toStd(raw));
    refresh();
}

void VLThemeAttached::setAccent(const QString& raw) {
    ownAccent_ = accentFromRaw(toStd(raw));
    refresh();
}

void VLThemeAttached::resetStyle() {
    ownStyle_.reset();
    refresh();
}

void VLThemeAttached::resetAccent() {
    ownAccent_.reset();
    refresh();
}

const VLTheme& VLThemeScope::themeAt(QObject* object) {
    return scopeOf(object)->resolved();
}

}  // namespace velmora
