#pragma once

// A field that takes one key press as a keyboard shortcut of the player.
// The player speaks Windows virtual-key codes, so the field holds one.

#include <QLineEdit>

namespace pw {

// The virtual-key code of a Qt key, 0 for a key the player has no code for.
// Keypad digits and operators have codes of their own.
int QtKeyToVirtualKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// "F11", "Left", "A"; "None" for 0 and "Key 150" for a code without a name.
QString VirtualKeyText(int virtualKey);

class THotKeyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit THotKeyEdit(QWidget* parent = nullptr);

    // A code with modifier flags above the low byte is kept as it is.
    int HotKey() const { return FHotKey; }
    void SetHotKey(int virtualKey);

signals:
    void HotKeyChanged(int virtualKey);

protected:
    // Takes one key without Shift, Ctrl or Alt; Tab, Return and Escape keep
    // their meaning in the dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    int FHotKey = 0;
};

} // namespace pw
