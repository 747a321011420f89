#pragma once
// The token namespaces as read-only QML singletons: VLColor.bgBase, VLTextStyle.caption,
// VLSpace.s4, VLSize.orbDesktop, VLShell.sidebarWidth, and the screens' names for colours and
// text styles, VLScreenColor.textSecondary and VLScreenText.monoCaps (ScreenNames.hpp).
#include <QtQml/qqmlregistration.h>
#include <QQmlPropertyMap>

namespace velmora {

// A property map whose values QML cannot change.
class ReadOnlyMap : public QQmlPropertyMap {
    Q_OBJECT
  protected:
    template <class Derived>
    explicit ReadOnlyMap(Derived* self, QObject* parent) : QQmlPropertyMap(self, parent) {}
    QVariant updateValue(const QString& key, const QVariant& input) override;
};

class VLColorMap : public ReadOnlyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(VLColor)
    QML_SINGLETON
  public:
    explicit VLColorMap(QObject* parent = nullptr);
};

class VLTextStyleMap : public ReadOnlyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(VLTextStyle)
    QML_SINGLETON
  public:
    explicit VLTextStyleMap(QObject* parent = nullptr);
};

class VLSpaceMap : public ReadOnlyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(VLSpace)
    QML_SINGLETON
  public:
    explicit VLSpaceMap(QObject* parent = nullptr);
};

class VLSizeMap : public ReadOnlyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(VLSize)
    QML_SINGLETON
  public:
    explicit VLSizeMap(QObject* parent = nullptr);
};

class VLShellMap : public ReadOnlyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(VLShell)
    QML_SINGLETON
  public:
    explicit VLShellMap(QObject* parent = nullptr);
};

class VLScreenColorMap : public ReadOnlyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(VLScreenColor)
    QML_SINGLETON
  public:
    explicit VLScreenColorMap(QObject* parent = nullptr);
};

class VLScreenTextMap : public ReadOnlyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(VLScreenText)
    QML_SINGLETON
  public:
    explicit VLScreenTextMap(QObject* parent = nullptr);
};

}  // namespace velmora
