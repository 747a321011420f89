#pragma once
// The design system's rules for QML: tone and state colours, the looks of chips, tiles, buttons
// and connection badges, the orb's measures and the formatters. Enumerations travel as their
// case names ("secure", "notRunning", "inbound"); an unknown name counts as absent.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFont>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "DateFormatter.hpp"
#include "VLThemeData.hpp"

namespace velmora {

class VLDesign : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VLDesign)
    QML_SINGLETON
    Q_PROPERTY(bool hasLogo READ hasLogo CONSTANT)
    Q_PROPERTY(QString logoSource READ logoSource CONSTANT)
    // The choices of the settings screen: [{ value, displayName, color }] in their order.
    Q_PROPERTY(QVariantList styles READ styles CONSTANT)
    Q_PROPERTY(QVariantList accents READ accents CONSTANT)
    // The shared date formatters: "HH:mm:ss" and "d MMM HH:mm".
    Q_PROPERTY(velmora::VLDateFormatter* timeFormatter READ timeFormatter CONSTANT)
    Q_PROPERTY(velmora::VLDateFormatter* dayTimeFormatter READ dayTimeFormatter CONSTANT)

  public:
    explicit VLDesign(QObject* parent = nullptr) : QObject(parent) {}

    bool hasLogo() const;
    QString logoSource() const;
    QVariantList styles() const;
    QVariantList accents() const;
    VLDateFormatter* timeFormatter() const;
    VLDateFormatter* dayTimeFormatter() const;

    // A font at a fractional pixel size (QML's pixelSize takes whole pixels only), with an
    // optional letter spacing in pixels.
    Q_INVOKABLE QFont font(const QString& family, qreal pixels, int weight,
                           qreal letterSpacing = 0) const;
    // The text as it shows in at most `lines` lines of `width` pixels, wrapped at word
    // boundaries (or anywhere within a long word): a text that needs more lines is cut in its
    // last line with an ellipsis. Lines are joined with line breaks.
    Q_INVOKABLE QString elideLines(const QString& text, const QFont& font, qreal width,
                                   int lines) const;
    // The toast's icon and icon colour for a tone: { icon, iconColor }.
    Q_INVOKABLE QVariantMap toast(const QString& tone) const;

    Q_INVOKABLE QColor toneColor(const QString& tone) const;
    Q_INVOKABLE QColor toneMark(const QString& tone) const;
    Q_INVOKABLE QColor toneTint(const QString& tone) const;
    Q_INVOKABLE QColor toneOutline(const QString& tone) const;
    Q_INVOKABLE QColor dataValueColor(const QString& tone) const;
    Q_INVOKABLE QString bannerIcon(const QString& tone) const;
    Q_INVOKABLE QVariantMap statusChip(const QString& tone, bool tinted,
                                       velmora::VLThemeData* theme) const;
    Q_INVOKABLE QVariantMap statFigure(const QString& tone, bool primary,
                                       velmora::VLThemeData* theme) const;
    Q_INVOKABLE QColor statOutline(const QString& tone, velmora::VLThemeData* theme) const;
    Q_INVOKABLE QColor primaryButtonFill(bool pressed, bool hovered) const;
    Q_INVOKABLE QColor secondaryButtonFill(bool pressed, bool hovered) const;
    Q_INVOKABLE QColor dangerButtonFill(bool pressed, bool hovered) const;
    Q_INVOKABLE qreal buttonOpacity(bool enabled) const;
    Q_INVOKABLE QColor linkButtonColor(velmora::VLThemeData* theme, bool pressed) const;

    Q_INVOKABLE QColor firewallStateColor(const QString& state, velmora::VLThemeData* theme) const;
    Q_INVOKABLE QString firewallStateText(const QString& state) const;
    Q_INVOKABLE QString orbBadge(const QString& state) const;
    Q_INVOKABLE QVariantMap orbGeometry(qreal size) const;

    Q_INVOKABLE QVariantMap directionBadge(const QString& direction, bool compact,
                                           velmora::VLThemeData* theme) const;
    Q_INVOKABLE QVariantMap verdictChip(const QString& verdict) const;
    Q_INVOKABLE QVariantMap routeLabel(const QString& scope, const QString& route) const;

    Q_INVOKABLE QVariantMap connectionState(const QString& state,
                                            velmora::VLThemeData* theme) const;

    Q_INVOKABLE QString formatCount(double value) const;
    Q_INVOKABLE QVariantMap formatBytes(double bytes) const;
    Q_INVOKABLE QVariantMap formatRate(double bytesPerSecond) const;
    Q_INVOKABLE QString formatDuration(double seconds) const;
    Q_INVOKABLE QString formatTimestamp(const QDateTime& date) const;
    Q_INVOKABLE QString relativeTime(const QDateTime& date, const QDateTime& now) const;
};

}  // namespace velmora
