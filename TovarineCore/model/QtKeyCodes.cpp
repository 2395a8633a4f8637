/*
 * Translates the keys and modifiers of Qt into the numbering and modifier set that shortcuts are
 * stored in. Two constant arrays pair Qt keys with codes, and the lookup turns them into hash
 * tables the first time it runs, then tries the keypad table before the main one. Characters and
 * modifiers are worked out directly from the Qt values, without a table, so a key may have a code
 * but no character.
 */
#include "model/QtKeyCodes.h"

#include <QChar>
#include <QHash>

namespace tovarine::qtkeys {

namespace {

// Several entries may share one code, so the mapping runs one way only: 18 stands for both Key_1
// and Key_Exclam and can't be turned back into a single Qt key.
struct KeyEntry {
    int qtKey;
    quint16 code;
};

// Positions on the US layout in the stored numbering; a shifted symbol shares its key.
const KeyEntry kMainKeys[] = {
    {Qt::Key_A, 0},
    {Qt::Key_S, 1},
    {Qt::Key_D, 2},
    {Qt::Key_F, 3},
    {Qt::Key_H, 4},
    {Qt::Key_G, 5},
    {Qt::Key_Z, 6},
    {Qt::Key_X, 7},
    {Qt::Key_C, 8},
    {Qt::Key_V, 9},
    {Qt::Key_B, 11},
    {Qt::Key_Q, 12},
    {Qt::Key_W, 13},
    {Qt::Key_E, 14},
    {Qt::Key_R, 15},
    {Qt::Key_Y, 16},
    {Qt::Key_T, 17},
    {Qt::Key_1, 18},
    {Qt::Key_Exclam, 18},
    {Qt::Key_2, 19},
    {Qt::Key_At, 19},
    {Qt::Key_3, 20},
    {Qt::Key_NumberSign, 20},
    {Qt::Key_4, 21},
    {Qt::Key_Dollar, 21},
    {Qt::Key_6, 22},
    {Qt::Key_AsciiCircum, 22},
    {Qt::Key_5, 23},
    {Qt::Key_Percent, 23},
    {Qt::Key_Equal, 24},
    {Qt::Key_Plus, 24},
    {Qt::Key_9, 25},
    {Qt::Key_ParenLeft, 25},
    {Qt::Key_7, 26},
    {Qt::Key_Ampersand, 26},
    {Qt::Key_Minus, 27},
    {Qt::Key_Underscore, 27},
    {Qt::Key_8, 28},
    {Qt::Key_Asterisk, 28},
    {Qt::Key_0, 29},
    {Qt::Key_ParenRight, 29},
    {Qt::Key_BracketRight, 30},
    {Qt::Key_BraceRight, 30},
    {Qt::Key_O, 31},
    {Qt::Key_U, 32},
    {Qt::Key_BracketLeft, 33},
    {Qt::Key_BraceLeft, 33},
    {Qt::Key_I, 34},
    {Qt::Key_P, 35},
    {Qt::Key_Return, 36},
    {Qt::Key_L, 37},
    {Qt::Key_J, 38},
    {Qt::Key_Apostrophe, 39},
    {Qt::Key_QuoteDbl, 39},
    {Qt::Key_K, 40},
    {Qt::Key_Semicolon, 41},
    {Qt::Key_Colon, 41},
    {Qt::Key_Backslash, 42},
    {Qt::Key_Bar, 42},
    {Qt::Key_Comma, 43},
    {Qt::Key_Less, 43},
    {Qt::Key_Slash, 44},
    {Qt::Key_Question, 44},
    {Qt::Key_N, 45},
    {Qt::Key_M, 46},
    {Qt::Key_Period, 47},
    {Qt::Key_Greater, 47},
    {Qt::Key_Tab, 48},
    {Qt::Key_Backtab, 48},
    {Qt::Key_Space, 49},
    {Qt::Key_QuoteLeft, 50},
    {Qt::Key_AsciiTilde, 50},
    {Qt::Key_Backspace, 51},
    {Qt::Key_F5, 96},
    {Qt::Key_F6, 97},
    {Qt::Key_F7, 98},
    {Qt::Key_F3, 99},
    {Qt::Key_F8, 100},
    {Qt::Key_F9, 101},
    {Qt::Key_F11, 103},
    {Qt::Key_F10, 109},
    {Qt::Key_F12, 111},
    {Qt::Key_Insert, 114},
    {Qt::Key_Home, 115},
    {Qt::Key_PageUp, 116},
    {Qt::Key_Delete, 117},
    {Qt::Key_F4, 118},
    {Qt::Key_End, 119},
    {Qt::Key_F2, 120},
    {Qt::Key_PageDown, 121},
    {Qt::Key_F1, 122},
    {Qt::Key_Left, 123},
    {Qt::Key_Right, 124},
    {Qt::Key_Down, 125},
    {Qt::Key_Up, 126},
};

// These Qt keys also appear in kMainKeys with other codes, which is why the tables must stay
// apart: Key_1 is 83 here but 18 there. The codes skip from 89 to 91 between 7 and 8.
const KeyEntry kKeypadKeys[] = {
    {Qt::Key_Period, 65}, {Qt::Key_Asterisk, 67}, {Qt::Key_Plus, 69}, {Qt::Key_Slash, 75},
    {Qt::Key_Minus, 78},  {Qt::Key_Equal, 81},    {Qt::Key_0, 82},    {Qt::Key_1, 83},
    {Qt::Key_2, 84},      {Qt::Key_3, 85},        {Qt::Key_4, 86},    {Qt::Key_5, 87},
    {Qt::Key_6, 88},      {Qt::Key_7, 89},        {Qt::Key_8, 91},    {Qt::Key_9, 92},
};

template <std::size_t N> QHash<int, quint16> tableOf(const KeyEntry (&entries)[N])
{
    QHash<int, quint16> table;
    // Inserting a key again replaces its value, so if an array listed one Qt key twice, the later
    // entry would win.
    for (const KeyEntry& entry : entries)
        table.insert(entry.qtKey, entry.code);
    return table;
}

} // namespace

std::optional<quint16> keyCode(int qtKey, bool keypad)
{
    // Both tables are built on the first call and only read afterwards.
    static const QHash<int, quint16> mainKeys = tableOf(kMainKeys);
    static const QHash<int, quint16> keypadKeys = tableOf(kKeypadKeys);
    // With Num Lock off the keypad sends navigation keys; those take the main keys' codes.
    if (keypad && keypadKeys.contains(qtKey))
        return keypadKeys.value(qtKey);
    // Presence is tested separately because 0 is a real code, that of Key_A, and value() also
    // gives 0 for a key it lacks.
    if (mainKeys.contains(qtKey))
        return mainKeys.value(qtKey);
    return std::nullopt;
}

std::optional<QString> characters(int qtKey)
{
    // Qt's printable keys carry their upper-case code point; every named key lies above the Unicode range.
    if (qtKey < Qt::Key_Space || qtKey > 0x10FFFF)
        return std::nullopt;
    // Key_A is 0x41 and gives "A" whether or not Shift is held. A code point above 0xFFFF becomes
    // two QChars, so the result may be longer than one.
    const char32_t scalar = char32_t(qtKey);
    return QString::fromUcs4(&scalar, 1);
}

ShortcutModifiers modifiers(Qt::KeyboardModifiers qtModifiers)
{
    // Each flag is tested on its own, so combinations add up: Ctrl with Shift gives command and
    // shift, and no known flag gives an empty set.
    ShortcutModifiers result;
    if (qtModifiers.testFlag(Qt::ControlModifier))
        result.insert(ShortcutModifiers::command);
    if (qtModifiers.testFlag(Qt::AltModifier))
        result.insert(ShortcutModifiers::option);
    if (qtModifiers.testFlag(Qt::MetaModifier))
        result.insert(ShortcutModifiers::control);
    if (qtModifiers.testFlag(Qt::ShiftModifier))
        result.insert(ShortcutModifiers::shift);
    return result;
}

} // namespace tovarine::qtkeys
