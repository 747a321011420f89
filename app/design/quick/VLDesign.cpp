/*
 * Gives QML the design rules that are written in plain C++. Most methods follow one path: the name
 * from QML is parsed into an enumeration, a shared rule picks the look, and the result goes back
 * as a Qt value or a map with string keys. The small helpers at the top fix what an unknown name
 * or a missing theme means, so the methods agree on it. The object holds no state of its own;
 * font() and elideLines() do their work here with Qt's text classes.
 */
#include "VLDesign.hpp"

#include <QFile>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <limits>

#include "QtValues.hpp"
#include "app/design/ComponentLooks.hpp"
#include "app/design/ConnectionBadges.hpp"
#include "app/design/FirewallState.hpp"
#include "app/design/Formatters.hpp"
#include "app/design/ShieldOrbGeometry.hpp"

namespace velmora {
namespace {

const QString kLogo = designResource("icons/VelmoraVPNLogo.svg");

// An unknown name gives an empty optional, and each caller decides what that means: most fall back
// to neutral, while the figure, outline and data value rules receive the empty tone itself.
std::optional<Tone> tone(const QString& name) {
    return toneFromName(toStd(name));
}

// QML may pass null for the theme; the environment's default then stands in.
VLTheme themeOf(const VLThemeData* data) {
    return data ? data->value() : VLTheme::environmentDefault();
}

// An unknown state is shown as not running, so a misspelt name never looks like a working
// firewall.
FirewallState stateOf(const QString& name) {
    return firewallStateFromName(toStd(name)).value_or(FirewallState::notRunning);
}

QVariantMap numberAndUnit(const VLNumberAndUnit& n) {
    return {{QStringLiteral("value"), toQString(n.value)},
            {QStringLiteral("unit"), toQString(n.unit)}};
}

}  // namespace

bool VLDesign::hasLogo() const {
    return QFile::exists(kLogo);
}
QString VLDesign::logoSource() const {
    // The path already starts with a colon, so the prefix completes it to a qrc:/ URL, which QML
    // can load; QFile in hasLogo() needs the bare form.
    return QStringLiteral("qrc") + kLogo;
}

QVariantList VLDesign::styles() const {
    QVariantList out;
    for (VLStyle style : kAllStyles) {
        const QString raw = toQString(rawValue(style));
        // The display name is the raw value with its first letter raised, so "abc" would show as
        // "Abc". at(0) requires that no style has an empty raw value.
        out.append(QVariantMap{{QStringLiteral("value"), raw},
                               {QStringLiteral("displayName"), raw.at(0).toUpper() + raw.mid(1)}});
    }
    return out;
}

// Unlike a style, an accent brings its own display name, and its colour is included so that a
// swatch can be drawn without another lookup.
QVariantList VLDesign::accents() const {
    QVariantList out;
    for (VLAccent accent : kAllAccents)
        out.append(QVariantMap{{QStringLiteral("value"), toQString(rawValue(accent))},
                               {QStringLiteral("displayName"), toQString(displayName(accent))},
                               {QStringLiteral("color"), toQColor(color(accent))}});
    return out;
}

VLDateFormatter* VLDesign::timeFormatter() const {
    return VLDateFormatter::of(VLDateFormatter::Form::timeOfDay);
}
VLDateFormatter* VLDesign::dayTimeFormatter() const {
    return VLDateFormatter::of(VLDateFormatter::Form::dayTime);
}

QFont VLDesign::font(const QString& family, qreal pixels, int weight, qreal letterSpacing) const {
    QFont f(family);
    // Qt turns points into pixels at the screen's logical resolution, rounded as here.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, 96 dpi is assumed, at which 16 pixels make 16 * 72 / 96 = 12 points.
    const qreal dpi = screen ? qRound(screen->logicalDotsPerInchY()) : 96.0;
    // The size goes in as points because QFont takes fractions only there. The floor of half a
    // pixel keeps it positive, since Qt rejects a point size of zero or less.
    f.setPointSizeF(std::max<qreal>(pixels, 0.5) * 72.0 / dpi);
    f.setWeight(static_cast<QFont::Weight>(weight));
    // Zero leaves the font's spacing untouched instead of setting an explicit absolute spacing of
    // 0.
    if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

QString VLDesign::elideLines(const QString& text, const QFont& font, qreal width,
                             int lines) const {
    // With no usable width or line count there is nothing to lay out against, so the text comes
    // back whole rather than empty.
    if (width <= 0 || lines < 1 || text.isEmpty()) return text;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    // Lines are created one by one until the text runs out or the limit is reached. Each needs its
    // width before textLength() tells how much of the text it took.
    for (int n = 1;; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const int end = line.textStart() + line.textLength();
        // Only the last allowed line with text still left over is cut; a text that ends exactly
        // here keeps its ending without an ellipsis.
        if (n == lines && end < text.size()) {
            // Takes everything from this line's start, not just what fitted, so that elidedText()
            // finds it too long and adds the ellipsis. simplified() turns line breaks into spaces,
            // because the result must stay on one line.
            const QString rest = text.mid(line.textStart()).simplified();
            shown << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        QString part = text.mid(line.textStart(), line.textLength());
        // The join below puts a break between the parts, so one kept here would show as an empty
        // line.
        if (part.endsWith(QLatin1Char('\n'))) part.chop(1);
        shown << part;
        if (n == lines) break;
    }
    layout.endLayout();
    return shown.join(QLatin1Char('\n'));
}

QVariantMap VLDesign::toast(const QString& t) const {
    const auto look = toastLook(tone(t).value_or(Tone::neutral));
    return {{QStringLiteral("icon"), toQString(caseName(look.icon))},
            {QStringLiteral("iconColor"), toQColor(look.iconColor)}};
}

QColor VLDesign::toneColor(const QString& t) const {
    return toQColor(color(tone(t).value_or(Tone::neutral)));
}
QColor VLDesign::toneMark(const QString& t) const {
    return toQColor(markColor(tone(t).value_or(Tone::neutral)));
}
QColor VLDesign::toneTint(const QString& t) const {
    return toQColor(tint(tone(t).value_or(Tone::neutral)));
}
QColor VLDesign::toneOutline(const QString& t) const {
    return toQColor(outline(tone(t).value_or(Tone::neutral)));
}
// The tone goes on without a neutral fallback, so the rule can tell a missing tone from a neutral
// one.
QColor VLDesign::dataValueColor(const QString& t) const {
    return toQColor(dataListValueColor(tone(t)));
}
QString VLDesign::bannerIcon(const QString& t) const {
    return toQString(caseName(stateBannerIcon(tone(t).value_or(Tone::neutral))));
}

QVariantMap VLDesign::statusChip(const QString& t, bool tinted, VLThemeData* theme) const {
    const auto look = statusChipLook(tone(t).value_or(Tone::neutral), tinted, themeOf(theme));
    return {
        {QStringLiteral("dot"), toQColor(look.dot)},
        {QStringLiteral("label"), toQColor(look.label)},
        {QStringLiteral("fill"), toQColor(look.fill)},
        {QStringLiteral("stroke"), toQColor(look.stroke)},
        {QStringLiteral("labelStyle"), QVariant::fromValue(VLTextStyleData::of(*look.labelStyle))}};
}

QVariantMap VLDesign::statFigure(const QString& t, bool primary, VLThemeData* theme) const {
    const auto look = statTileFigure(tone(t), primary, themeOf(theme));
    return {{QStringLiteral("toneFigure"), look.toneFigure},
            {QStringLiteral("color"), toQColor(look.color)}};
}

QColor VLDesign::statOutline(const QString& t, VLThemeData* theme) const {
    return toQColor(statTileOutline(tone(t), themeOf(theme)));
}

QColor VLDesign::primaryButtonFill(bool pressed, bool hovered) const {
    // The namespace is needed: inside the class the plain name finds this member, which would then
    // call itself. The same holds for the other methods here that share a name with a free
    // function.
    return toQColor(velmora::primaryButtonFill(pressed, hovered));
}
QColor VLDesign::secondaryButtonFill(bool pressed, bool hovered) const {
    return toQColor(velmora::secondaryButtonFill(pressed, hovered));
}
QColor VLDesign::dangerButtonFill(bool pressed, bool hovered) const {
    return toQColor(velmora::dangerButtonFill(pressed, hovered));
}
qreal VLDesign::buttonOpacity(bool enabled) const {
    return velmora::buttonOpacity(enabled);
}
QColor VLDesign::linkButtonColor(VLThemeData* theme, bool pressed) const {
    return toQColor(velmora::linkButtonColor(themeOf(theme), pressed));
}

QColor VLDesign::firewallStateColor(const QString& state, VLThemeData* theme) const {
    return toQColor(color(stateOf(state), themeOf(theme)));
}
QString VLDesign::firewallStateText(const QString& state) const {
    return toQString(accessibilityText(stateOf(state)));
}
QString VLDesign::orbBadge(const QString& state) const {
    const auto icon = badgeIcon(stateOf(state));
    // An empty string tells QML that this state has no badge.
    return icon ? toQString(caseName(*icon)) : QString();
}

// All measures are worked out from the one size, so callers should take them from a single call to
// keep the parts of the orb in proportion.
QVariantMap VLDesign::orbGeometry(qreal size) const {
    const auto g = velmora::orbGeometry(size);
    return {{QStringLiteral("frame"), g.frame},
            {QStringLiteral("ring"), g.ring},
            {QStringLiteral("ringLineWidth"), g.ringLineWidth},
            {QStringLiteral("disc"), g.disc},
            {QStringLiteral("icon"), g.icon},
            {QStringLiteral("badge"), g.badge},
            {QStringLiteral("badgeBackdrop"), g.badgeBackdrop},
            {QStringLiteral("badgeCenterX"), g.badgeCenterX},
            {QStringLiteral("badgeCenterY"), g.badgeCenterY},
            {QStringLiteral("glowDiameter"), g.glowDiameter},
            {QStringLiteral("glowBlur"), g.glowBlur},
            {QStringLiteral("glowOpacity"), g.glowOpacity}};
}

QVariantMap VLDesign::directionBadge(const QString& direction, bool compact,
                                     VLThemeData* theme) const {
    const auto look = directionBadgeLook(toStd(direction), compact, themeOf(theme));
    return {{QStringLiteral("icon"), toQString(caseName(look.icon))},
            {QStringLiteral("text"), toQString(look.text)},
            {QStringLiteral("accessibilityLabel"), toQString(look.accessibilityLabel)},
            {QStringLiteral("color"), toQColor(look.color)},
            {QStringLiteral("family"), toQString(look.monoFont ? kMonoFamily : kSansFamily)},
            {QStringLiteral("fontSize"), look.fontSize},
            {QStringLiteral("weight"), toQtWeight(look.weight)}};
}

QVariantMap VLDesign::verdictChip(const QString& verdict) const {
    const auto look = verdictChipLook(toStd(verdict));
    // An unknown verdict gives an empty map, so its keys read as undefined in QML and the caller
    // must check before using them.
    if (!look) return {};
    return {{QStringLiteral("label"), toQString(look->label)},
            {QStringLiteral("tone"), toQString(caseName(look->tone))},
            {QStringLiteral("tinted"), look->tinted}};
}

QVariantMap VLDesign::routeLabel(const QString& scope, const QString& route) const {
    const auto look = routeLabelLook(toStd(scope), toStd(route));
    return {{QStringLiteral("text"), toQString(look.text)},
            {QStringLiteral("dot"), toQColor(look.dot)}};
}

QVariantMap VLDesign::connectionState(const QString& state, VLThemeData* theme) const {
    const auto s = connectionStateFromRaw(toStd(state));
    // As with an unknown verdict, an unknown state gives an empty map rather than a default look.
    if (!s) return {};
    const VLTheme t = themeOf(theme);
    const auto action = primaryAction(*s, t);
    // The title's wording depends on the style. A state without a primary action carries an
    // invalid QVariant, which differs from an action with an empty name.
    return {{QStringLiteral("title"), toQString(t.isGlass() ? glassTitle(*s) : signalTitle(*s))},
            {QStringLiteral("tint"), toQColor(tint(*s, t))},
            {QStringLiteral("showsGlow"), showsGlow(*s)},
            {QStringLiteral("breathes"), breathes(*s)},
            {QStringLiteral("primaryAction"), action ? QVariant(toQString(*action)) : QVariant()}};
}

QString VLDesign::formatCount(double value) const {
    // QML numbers are doubles; counts beyond the 64-bit range are clamped rather than wrapped.
    if (!std::isfinite(value)) value = 0;
    // Slightly below 2^63, about 9.22e18, because casting a double outside the integer's range is
    // undefined. Values inside the limits lose their fraction, so 2.9 counts as 2.
    const double limit = 9.2e18;
    const auto n = value >= limit    ? std::numeric_limits<std::int64_t>::max()
                   : value <= -limit ? std::numeric_limits<std::int64_t>::min()
                                     : static_cast<std::int64_t>(value);
    return toQString(velmora::formatCount(n));
}

QVariantMap VLDesign::formatBytes(double bytes) const {
    std::uint64_t n = 0;
    // Negative, infinite and NaN inputs all leave n at 0. The upper limit lies just under 2^64,
    // about 1.84e19, for the same reason as in formatCount().
    if (std::isfinite(bytes) && bytes > 0)
        n = bytes >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max()
                            : static_cast<std::uint64_t>(bytes);
    return numberAndUnit(velmora::formatBytes(n));
}

QVariantMap VLDesign::formatRate(double bytesPerSecond) const {
    // The rate stays a double and is passed on unchecked, so negative or non-finite input is left
    // to the shared formatter.
    return numberAndUnit(velmora::formatRate(bytesPerSecond));
}

QString VLDesign::formatDuration(double seconds) const {
    return toQString(velmora::formatDuration(seconds));
}

QString VLDesign::formatTimestamp(const QDateTime& date) const {
    // The model's dates count seconds since the epoch as a double, so the milliseconds survive as
    // a fraction: 1500 ms becomes 1.5.
    return toQString(velmora::formatTimestamp(toModelDate(date)));
}

QString VLDesign::relativeTime(const QDateTime& date, const QDateTime& now) const {
    // The clock is not read here; a QML binding refreshes the text by passing a new value for now.
    return toQString(velmora::relativeTime(toModelDate(date), toModelDate(now)));
}

}  // namespace velmora
