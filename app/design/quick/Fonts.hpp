#pragma once
// The "Inter" and "JetBrains Mono" files carried in the app's resources.
#include <QStringList>

namespace velmora {

// The font files (TrueType or OpenType) in the resources' "Fonts" folder and at their top
// level, each once however it was found.
QStringList fontFilesInResources();
// Registers them for this process only; failures leave the family to the system's fallback.
void registerFonts();

}  // namespace velmora
