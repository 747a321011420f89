#pragma once
// The "Inter" and "JetBrains Mono" files carried in the app's resources.
#include <QStringList>

namespace velmora {

// The font files (TrueType or OpenType) in the resources' "Fonts" folder and at their top
// level, each once however it was found.
QStringList fontFilesInResources();
// The files the build meant to carry ("Inter-Regular.otf", ...).
QStringList expectedFontFiles();
// Registers the resources' fonts for this process only, once however often it is called (the
// module calls it when an engine loads it). An expected file that is missing, or a file that
// does not register, is logged once; its family then falls back to the system's font.
void registerFonts(const QStringList& expected = expectedFontFiles());

}  // namespace velmora
