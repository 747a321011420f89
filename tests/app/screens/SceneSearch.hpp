#pragma once
// Finds a screen's objects in a window's scene: items by object name and the faces (plain
// QObjects) that the screens declare inside their items, through the visual item tree, which
// is where a Loader's screen hangs.

#include <QQuickItem>
#include <QQuickWindow>

namespace velmora::testing {

template <class T>
T* findInScene(QQuickItem* item, const QString& name = {}) {
    if (!item) return nullptr;
    for (QObject* child : item->children()) {
        if (auto* found = qobject_cast<T*>(child)) {
            if (name.isEmpty() || found->objectName() == name) return found;
        }
    }
    if (auto* self = qobject_cast<T*>(item)) {
        if (name.isEmpty() || item->objectName() == name) return self;
    }
    for (QQuickItem* child : item->childItems()) {
        if (T* found = findInScene<T>(child, name)) return found;
    }
    return nullptr;
}

template <class T>
T* findInScene(QQuickWindow* window, const QString& name = {}) {
    return findInScene<T>(window->contentItem(), name);
}

}  // namespace velmora::testing
