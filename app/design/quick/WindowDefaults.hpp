#pragma once
// What a window that carries the theme gets from the design system: "Inter" as its default
// font (13 pixels, the callout size, unless the window set a size) and the palette's window
// background while its colour is still Qt's default white.
class QQuickWindow;

namespace velmora {

void applyWindowDefaults(QQuickWindow* window);

}  // namespace velmora
