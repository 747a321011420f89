#pragma once
// The two shared date formatters as QML reads them: `VLDesign.timeFormatter.format(date)`
// ("HH:mm:ss") and `VLDesign.dayTimeFormatter.format(date)` ("d MMM HH:mm"), British English,
// in the local time zone.
#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QString>

namespace velmora {

class VLDateFormatter : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString pattern READ pattern CONSTANT)

  public:
    enum class Form { timeOfDay, dayTime };
    // The one shared object of each form, created on first use.
    static VLDateFormatter* of(Form form);

    QString pattern() const;
    Q_INVOKABLE QString format(const QDateTime& date) const;

  private:
    explicit VLDateFormatter(Form form);
    Form form_;
};

}  // namespace velmora
