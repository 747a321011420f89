#pragma once
// How a protection screen's face follows the app model QML gives it: the old model's signals
// are dropped, the screen's presenter is made afresh over the new model, the model's signals
// that change what the face shows call its refresh, and QML hears of the new model and view
// state before the first refresh.

#include <QObject>
#include <QPointer>
#include <initializer_list>
#include <memory>

#include "QuickAppModel.hpp"

namespace velmora::protection {

using ModelSignal = void (QuickAppModel::*)();

// The app model's state, or none before QML gave a model.
inline const AppState* stateOf(const QPointer<QuickAppModel>& model) {
    return model ? &model->core().state() : nullptr;
}

// Points `face` at `object` (false, and nothing done, when it already was). `makeScreen` builds
// the presenter over the model's core; `refresh` is the face's own, called on each of
// `refreshOn` and once at the end.
template <class Face, class Screen, class MakeScreen>
bool attachScreen(Face* face, QPointer<QuickAppModel>& slot, QObject* object,
                  std::unique_ptr<Screen>& screen, MakeScreen makeScreen,
                  std::initializer_list<ModelSignal> refreshOn, void (Face::*refresh)()) {
    auto* model = qobject_cast<QuickAppModel*>(object);
    if (model == slot) return false;
    if (slot) QObject::disconnect(slot, nullptr, face, nullptr);
    slot = model;
    screen.reset();
    if (slot) {
        screen = makeScreen(slot->core());
        for (ModelSignal signal : refreshOn) QObject::connect(slot, signal, face, refresh);
    }
    emit face->modelChanged();
    emit face->viewStateChanged();
    (face->*refresh)();
    return true;
}

}  // namespace velmora::protection
