#include "app/design/ShieldOrbGeometry.hpp"

namespace velmora {

VLOrbGeometry orbGeometry(double s) {
    VLOrbGeometry g{};
    g.frame = 1.1 * s;
    g.ring = s;
    g.ringLineWidth = 1.5;
    g.disc = 0.78 * s;
    g.icon = 0.32 * s;
    g.badge = 0.11 * s;
    g.badgeBackdrop = g.badge + 4;
    // The badge sits in the top trailing corner of the icon's square, then moves 0.03 s to the
    // right and 0.02 s up.
    g.badgeCenterX = g.icon / 2 - g.badge / 2 + 0.03 * s;
    g.badgeCenterY = -g.icon / 2 + g.badge / 2 - 0.02 * s;
    g.glowDiameter = 1.1 * s;
    g.glowBlur = 40;
    g.glowOpacity = 0.3;
    return g;
}

}  // namespace velmora
