#pragma once
// Measures of the status orb, all fractions of its ring's diameter except the fixed glow blur.
namespace velmora {

struct VLOrbGeometry {
    double frame;          // square frame of the whole orb, room for the glow
    double ring;           // diameter of the ring
    double ringLineWidth;  // stroke of the ring
    double disc;           // diameter of the dark disc
    double icon;           // side of the shield icon
    double badge;          // side of the status badge
    double badgeBackdrop;  // circle behind the badge, 2 points beyond it on every side
    double badgeCenterX;   // badge centre relative to the orb's centre, rightwards
    double badgeCenterY;   // and downwards (negative: above the centre)
    double glowDiameter;
    double glowBlur;
    double glowOpacity;
};

VLOrbGeometry orbGeometry(double size);

}  // namespace velmora
