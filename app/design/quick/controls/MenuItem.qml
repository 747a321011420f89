import QtQuick
import Velmora.Design

// One item of a stock Menu: the design system's menu item (VLMenuItem; `destructive` is there
// for screens that use it by that name).
VLMenuItem {}
