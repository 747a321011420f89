import QtQuick
import Velmora.Design

// A VLToggleRow bound to a value held elsewhere: it shows `value`, reports a flip with
// `changedTo`, and goes back to showing `value` afterwards, so a refused change shows the
// real state again.
VLToggleRow {
    id: root

    property bool value: false
    signal changedTo(bool on)

    isOn: value
    onToggled: {
        changedTo(isOn)
        isOn = Qt.binding(() => root.value)
    }
}
