#pragma once
// The theme carried down the item tree. A window or any item sets `VLTheme.style` and
// `VLTheme.accent`; every item below reads `VLTheme.current`, which follows the nearest
// ancestor that set a value, then the window, then the default glass with frost.
#include <QtQml/qqmlregistration.h>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "VLThemeData.hpp"

namespace velmora {

class VLThemeAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString style READ style WRITE setStyle RESET resetStyle NOTIFY changed)
    Q_PROPERTY(QString accent READ accent WRITE setAccent RESET resetAccent NOTIFY changed)
    Q_PROPERTY(velmora::VLThemeData* current READ current NOTIFY changed)

  public:
    explicit VLThemeAttached(QObject* owner);

    QString style() const;
    QString accent() const;
    // A value that is not a raw value of the style or accent counts as not set.
    void setStyle(const QString& raw);
    void setAccent(const QString& raw);
    void resetStyle();
    void resetAccent();
    VLThemeData* current() const { return VLThemeData::of(resolved_); }
    const VLTheme& resolved() const { return resolved_; }

  signals:
    void changed();

  private:
    void followParent();
    void refresh();
    QObject* parentScopeOwner() const;

    QObject* owner_;
    std::optional<VLStyle> ownStyle_;
    std::optional<VLAccent> ownAccent_;
    QPointer<VLThemeAttached> parent_;
    QMetaObject::Connection parentConnection_;
    VLTheme resolved_ = VLTheme::environmentDefault();
};

class VLThemeScope : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VLTheme)
    QML_UNCREATABLE("VLTheme is an attached property.")
    QML_ATTACHED(velmora::VLThemeAttached)

  public:
    static VLThemeAttached* qmlAttachedProperties(QObject* owner) {
        return new VLThemeAttached(owner);
    }
    // The theme in force at an object, creating the scopes on the way up as needed.
    static const VLTheme& themeAt(QObject* object);
};

}  // namespace velmora
