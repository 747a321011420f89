#pragma once
// Shows a file in the desktop's file manager (org.freedesktop.FileManager1.ShowItems on the
// session bus), or opens its folder when no file manager answers.

#include <QString>

namespace velmora {

void revealInFileManager(const QString& path);

}  // namespace velmora
