#include "WindowDefaults.hpp"

#include <QFont>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QVariant>

#include "QtValues.hpp"
#include "app/design/VLColor.hpp"
#include "app/design/VLTextStyle.hpp"

namespace velmora {
namespace {

QFont withSans(QFont font) {
    if (!(font.resolveMask() & QFont::FamilyResolved)) font.setFamily(toQString(kSansFamily));
    if (!(font.resolveMask() & QFont::SizeResolved))
        font.setPixelSize(static_cast<int>(VLTextStyle::callout.size));
    return font;
}

}  // namespace

void applyWindowDefaults(QQuickWindow* window) {
    if (!window) return;
    if (window->color() == QColor(Qt::white)) window->setColor(toQColor(VLColor::bgBase));
    // An ApplicationWindow passes its font down to its controls; a plain window's text takes
    // the application's font, which then becomes Inter unless the program set a family.
    const QVariant own = window->property("font");
    if (own.isValid()) {
        window->setProperty("font", withSans(own.value<QFont>()));
        return;
    }
    const QFont app = QGuiApplication::font();
    if (!(app.resolveMask() & QFont::FamilyResolved)) {
        QFont font = app;
        font.setFamily(toQString(kSansFamily));
        QGuiApplication::setFont(font);
    }
}

}  // namespace velmora
