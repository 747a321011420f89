/*
 * Hands QML two process-wide formatter objects, each of which turns a date into text in its own
 * fixed form.
 */
#include "DateFormatter.hpp"

#include <QQmlEngine>

#include "QtValues.hpp"
#include "app/design/Formatters.hpp"

namespace velmora {

VLDateFormatter::VLDateFormatter(Form form) : form_(form) {
    // The objects are shared statics, so the QML engine must not take ownership and delete them.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

VLDateFormatter* VLDateFormatter::of(Form form) {
    static VLDateFormatter* const time = new VLDateFormatter(Form::timeOfDay);
    static VLDateFormatter* const dayTime = new VLDateFormatter(Form::dayTime);
    return form == Form::timeOfDay ? time : dayTime;
}

// Formatting doesn't read this pattern, so it must be kept in agreement with the functions that
// format() calls.
QString VLDateFormatter::pattern() const {
    return form_ == Form::timeOfDay ? QStringLiteral("HH:mm:ss") : QStringLiteral("d MMM HH:mm");
}

QString VLDateFormatter::format(const QDateTime& date) const {
    const Date d = toModelDate(date);
    return toQString(form_ == Form::timeOfDay ? formatTimeOfDay(d) : formatDayTime(d));
}

}  // namespace velmora
