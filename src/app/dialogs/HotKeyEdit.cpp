/*
 * Translates between Qt key presses and the player's virtual-key codes, and turns a code into
 * readable text. THotKeyEdit is a read-only line edit: keyPressEvent passes a bare key through
 * QtKeyToVirtualKey, and SetHotKey stores the code, shows VirtualKeyText of it and emits
 * HotKeyChanged.
 */
#include "app/dialogs/HotKeyEdit.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <array>
#include <utility>

namespace pw {

namespace {

// Keys whose virtual-key code differs from the Qt key.
constexpr std::array<std::pair<int, int>, 25> NamedKeys{{
    {Qt::Key_Backspace, 0x08},  {Qt::Key_Pause, 0x13},       {Qt::Key_Space, 0x20},     {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},   {Qt::Key_End, 0x23},         {Qt::Key_Home, 0x24},      {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},         {Qt::Key_Right, 0x27},       {Qt::Key_Down, 0x28},      {Qt::Key_Print, 0x2C},
    {Qt::Key_Insert, 0x2D},     {Qt::Key_Delete, 0x2E},      {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Equal, 0xBB},
    {Qt::Key_Comma, 0xBC},      {Qt::Key_Minus, 0xBD},       {Qt::Key_Period, 0xBE},    {Qt::Key_Slash, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},  {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_Backslash, 0xDC}, {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE},
}};

// Searched before NamedKeys. Minus, period and slash also sit there, so only the keypad modifier
// sends Qt::Key_Minus to 0x6D instead of 0xBD.
constexpr std::array<std::pair<int, int>, 5> KeypadKeys{{
    {Qt::Key_Asterisk, 0x6A},
    {Qt::Key_Plus, 0x6B},
    {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E},
    {Qt::Key_Slash, 0x6F},
}};

// The Qt key and whether it is a keypad key, for a virtual-key code.
std::pair<int, bool> VirtualKeyToQtKey(int virtualKey)
{
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        return {virtualKey, false};
    // Keypad digits carry the keypad flag: 0x63 gives Qt::Key_3 and is shown as "Num 3".
    if (virtualKey >= 0x60 && virtualKey <= 0x69)
        return {Qt::Key_0 + virtualKey - 0x60, true};
    // 24 codes map onto F1..F24; for example, 0x7A gives F11.
    if (virtualKey >= 0x70 && virtualKey <= 0x87)
        return {Qt::Key_F1 + virtualKey - 0x70, false};
    for (const auto& [key, code] : KeypadKeys)
        if (code == virtualKey)
            return {key, true};
    for (const auto& [key, code] : NamedKeys)
        if (code == virtualKey)
            return {key, false};
    // A 0 key means the code has no Qt key, and VirtualKeyText then falls back to "Key N".
    return {0, false};
}

} // namespace

int QtKeyToVirtualKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return 0x60 + key - Qt::Key_0;
        for (const auto& [keypadKey, code] : KeypadKeys)
            if (keypadKey == key)
                return code;
    }
    // Qt's digit and capital-letter keys are returned unchanged, the same values VirtualKeyToQtKey
    // takes back.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + key - Qt::Key_F1;
    for (const auto& [namedKey, code] : NamedKeys)
        if (namedKey == key)
            return code;
    return 0;
}

QString VirtualKeyText(int virtualKey)
{
    if (virtualKey == 0)
        return QStringLiteral("None");
    const auto [key, keypad] = VirtualKeyToQtKey(virtualKey & 0xFF);
    // Any bit above the low byte gives the numeric form, so 0x141 shows as "Key 321".
    if (key == 0 || (virtualKey & ~0xFF) != 0)
        return QStringLiteral("Key %1").arg(virtualKey);
    const QString name = QKeySequence(key).toString(QKeySequence::PortableText);
    return keypad ? QStringLiteral("Num ") + name : name;
}

THotKeyEdit::THotKeyEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setText(VirtualKeyText(0));
}

void THotKeyEdit::SetHotKey(int virtualKey)
{
    FHotKey = virtualKey;
    setText(VirtualKeyText(virtualKey));
    emit HotKeyChanged(virtualKey);
}

void THotKeyEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Left to QLineEdit's own handling instead of being captured as a hotkey.
        QLineEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    // Accepted even when it is dropped below, so a combination or a key without a code changes
    // nothing and the stored key stays. The keypad flag is not in the mask, so keypad keys get
    // through.
    event->accept();
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    if (const int virtualKey = QtKeyToVirtualKey(event->key(), event->modifiers()))
        SetHotKey(virtualKey);
}

} // namespace pw
