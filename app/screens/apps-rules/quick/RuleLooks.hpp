#pragma once
// The rule pieces' looks for QML (singleton "RuleLooks"): the action tag of a rule's action,
// given as its case name ("allow", "block", "ask").
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace velmora::screens {

class RuleLooks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    explicit RuleLooks(QObject* parent = nullptr) : QObject(parent) {}

    // { word, tone, text, fill, stroke, frameWidth, height, inset }; an unknown action reads
    // as block, the default action of a rule.
    Q_INVOKABLE QVariantMap actionTag(const QString& action) const;
};

}  // namespace velmora::screens
