import QtQuick
import Velmora.Design

// A bare ApplicationWindow draws as the design system's window root: dark background, "Inter"
// and the dark palette that controls of the fallback style read.
VLWindow {}
