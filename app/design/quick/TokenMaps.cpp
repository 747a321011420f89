/*
 * Fills the property maps through which QML reads the design tokens. Each constructor inserts its
 * rows once, under the names QML uses, converting colours and text styles to types that QML can
 * hold. Values come either from a token list that is walked whole or from a table written out
 * here, and ReadOnlyMap turns down later writes from QML.
 */
#include "TokenMaps.hpp"

#include "QtValues.hpp"
#include "VLTextStyleData.hpp"
#include "app/design/ScreenNames.hpp"
#include "app/design/VLTokens.hpp"

namespace velmora {

// QQmlPropertyMap calls this when QML writes to a key and stores whatever is returned, so handing
// back the current value undoes the write. insert() from C++ does not pass through here, which is
// why the constructors can still fill the maps.
QVariant ReadOnlyMap::updateValue(const QString& key, const QVariant&) {
    return value(key);
}

VLColorMap::VLColorMap(QObject* parent) : ReadOnlyMap(this, parent) {
    for (const auto& named : VLColor::all()) insert(toQString(named.name), toQColor(named.value));
    // These three are inserted by hand, in addition to the rows of VLColor::all(); a listed colour
    // of the same name would be replaced.
    insert(QStringLiteral("outboundColor"), toQColor(outboundColor));
    insert(QStringLiteral("inboundColor"), toQColor(inboundColor));
    insert(QStringLiteral("clear"), toQColor(kClear));
}

VLTextStyleMap::VLTextStyleMap(QObject* parent) : ReadOnlyMap(this, parent) {
    for (const auto& named : VLTextStyle::all())
        insert(toQString(named.name), QVariant::fromValue(VLTextStyleData::of(*named.style)));
}

VLSpaceMap::VLSpaceMap(QObject* parent) : ReadOnlyMap(this, parent) {
    using namespace VLSpace;
    // The key is a string that the compiler cannot check against the constant beside it, so
    // renaming a constant means changing both, and QML sees a new constant only once it has a row.
    const std::pair<const char*, double> rows[] = {
        {"s1", s1},
        {"s2", s2},
        {"s3", s3},
        {"s4", s4},
        {"s5", s5},
        {"s6", s6},
        {"s8", s8},
        {"s10", s10},
        {"s12", s12},
        {"screenMobile", screenMobile},
        {"screenDesktop", screenDesktop},
    };
    for (const auto& [name, points] : rows) insert(QString::fromLatin1(name), points);
}

VLSizeMap::VLSizeMap(QObject* parent) : ReadOnlyMap(this, parent) {
    using namespace VLSize;
    const std::pair<const char*, double> rows[] = {
        {"touchMin", touchMin},
        {"buttonMobile", buttonMobile},
        {"buttonDesktop", buttonDesktop},
        {"segmentMobile", segmentMobile},
        {"segmentDesktop", segmentDesktop},
        {"inputMobile", inputMobile},
        {"inputDesktop", inputDesktop},
        {"rowMobile", rowMobile},
        {"rowDesktop", rowDesktop},
        {"tabBar", tabBar},
        {"tabBarInset", tabBarInset},
        {"sidebarDesktop", sidebarDesktop},
        {"signalTopBar", signalTopBar},
        {"iconTile", iconTile},
        {"icon", icon},
        {"orbMobile", orbMobile},
        {"orbDesktop", orbDesktop},
        {"orbPopover", orbPopover},
        {"popoverWidth", popoverWidth},
    };
    for (const auto& [name, points] : rows) insert(QString::fromLatin1(name), points);
}

VLShellMap::VLShellMap(QObject* parent) : ReadOnlyMap(this, parent) {
    using namespace VLShell;
    const std::pair<const char*, double> measures[] = {
        {"sidebarWidth", sidebarWidth},   {"topBarHeight", topBarHeight},
        {"popoverWidth", popoverWidth},   {"iconTile", iconTile},
        {"iconTileRadius", iconTileRadius}, {"toastBottomSpace", toastBottomSpace},
    };
    for (const auto& [name, points] : measures) insert(QString::fromLatin1(name), points);
    // Colours need a table of their own because they pass through toQColor, while the measures go
    // in as plain numbers.
    const std::pair<const char*, VLRgba> fills[] = {
        {"sidebarFill", sidebarFill},   {"topBarFill", topBarFill}, {"popoverFill", popoverFill},
        {"iconTileFill", iconTileFill}, {"toastFill", toastFill},   {"toastOutline", toastOutline},
    };
    for (const auto& [name, colour] : fills) insert(QString::fromLatin1(name), toQColor(colour));
}

VLScreenColorMap::VLScreenColorMap(QObject* parent) : ReadOnlyMap(this, parent) {
    for (const auto& named : VLScreenColor::all())
        insert(toQString(named.name), toQColor(named.value));
}

VLScreenTextMap::VLScreenTextMap(QObject* parent) : ReadOnlyMap(this, parent) {
    // Same conversion as in VLTextStyleMap, so a style read by its screen name has the same type
    // in QML as one read by its token name.
    for (const auto& named : VLScreenText::all())
        insert(toQString(named.name), QVariant::fromValue(VLTextStyleData::of(*named.style)));
}

}  // namespace velmora
