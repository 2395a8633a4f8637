/*
 * Turns key events into storable shortcuts, checks and displays them, and codes them as JSON. A Qt
 * event is first translated to the stored key code, characters and modifiers, then handed to the
 * overload that works on those values alone. That overload prefers a named key over the characters
 * typed. Display names are looked up from the stored key token at the moment of display, so a
 * change to them leaves stored shortcuts as they are.
 */
#include "model/KeyboardShortcut.h"

#include "foundation/JsonCoding.h"
#include "model/QtKeyCodes.h"
#include "model/TextRules.h"

#include <QHash>
#include <QKeyEvent>
#include <QStringList>

#include <limits>

namespace tovarine {

namespace {

// Shared by toJson and fromJson; changing one of these makes shortcuts stored earlier unreadable.
const QString kKey = QStringLiteral("key");
const QString kKeyCode = QStringLiteral("keyCode");
const QString kModifiers = QStringLiteral("modifiers");

// The named keys a key code stands for, whatever characters the event carries.
const QHash<quint16, QString>& namedKeys()
{
    // The tokens on the right are stored as the shortcut's key and looked up again in
    // keyDisplayName, so renaming one affects both stored data and display.
    static const QHash<quint16, QString> table{
        {36, QStringLiteral("return")},       {48, QStringLiteral("tab")},
        {49, QStringLiteral("space")},        {51, QStringLiteral("delete")},
        {96, QStringLiteral("f5")},           {97, QStringLiteral("f6")},
        {98, QStringLiteral("f7")},           {99, QStringLiteral("f3")},
        {100, QStringLiteral("f8")},          {101, QStringLiteral("f9")},
        {103, QStringLiteral("f11")},         {109, QStringLiteral("f10")},
        {111, QStringLiteral("f12")},         {115, QStringLiteral("home")},
        {116, QStringLiteral("page-up")},     {117, QStringLiteral("forward-delete")},
        {118, QStringLiteral("f4")},          {119, QStringLiteral("end")},
        {120, QStringLiteral("f2")},          {121, QStringLiteral("page-down")},
        {122, QStringLiteral("f1")},          {123, QStringLiteral("left-arrow")},
        {124, QStringLiteral("right-arrow")}, {125, QStringLiteral("down-arrow")},
        {126, QStringLiteral("up-arrow")},
    };
    return table;
}

QString keyDisplayName(const QString& key)
{
    // Names as Linux keyboards label the keys: the stored "delete" is Backspace,
    // "forward-delete" the key labelled Delete.
    static const QHash<QString, QString> names{
        {QStringLiteral("space"), QStringLiteral("Space")},
        {QStringLiteral("return"), QStringLiteral("Return")},
        {QStringLiteral("tab"), QStringLiteral("Tab")},
        {QStringLiteral("delete"), QStringLiteral("Backspace")},
        {QStringLiteral("forward-delete"), QStringLiteral("Delete")},
        {QStringLiteral("left-arrow"), QStringLiteral("Left Arrow")},
        {QStringLiteral("right-arrow"), QStringLiteral("Right Arrow")},
        {QStringLiteral("down-arrow"), QStringLiteral("Down Arrow")},
        {QStringLiteral("up-arrow"), QStringLiteral("Up Arrow")},
        {QStringLiteral("home"), QStringLiteral("Home")},
        {QStringLiteral("end"), QStringLiteral("End")},
        {QStringLiteral("page-up"), QStringLiteral("Page Up")},
        {QStringLiteral("page-down"), QStringLiteral("Page Down")},
    };
    // Tokens without an entry are shown in upper case: "v" becomes "V" and "f5" becomes "F5".
    return names.value(key, key.toUpper());
}

} // namespace

bool ShortcutModifiers::containsPrimaryModifier() const
{
    // The three members combine to 1 | 2 | 4 = 7. Shift alone is 8, and 8 & 7 is 0, so it fails;
    // command with shift is 9, and 9 & 7 is 1, so it passes.
    return !isDisjoint(command | option | control);
}

QString ShortcutModifiers::displayString() const
{
    // Linux key names in the order Linux desktops write them, so the default reads Ctrl+Alt+V.
    QStringList names;
    if (contains(command))
        names << QStringLiteral("Ctrl");
    if (contains(option))
        names << QStringLiteral("Alt");
    if (contains(shift))
        names << QStringLiteral("Shift");
    if (contains(control))
        names << QStringLiteral("Super");
    return names.join(QLatin1Char('+'));
}

QJsonValue ShortcutModifiers::toJson() const
{
    return QJsonValue(m_rawValue);
}

ShortcutModifiers ShortcutModifiers::fromJson(const QJsonValue& value, const QString& key)
{
    // Any integer the decoder accepts is taken as it is; no bits are masked off.
    return ShortcutModifiers(json::decodeInteger(value, key));
}

const KeyboardShortcut& KeyboardShortcut::defaultOpenStudio()
{
    static const KeyboardShortcut shortcut{QStringLiteral("v"), 9,
                                           ShortcutModifiers::command | ShortcutModifiers::option};
    return shortcut;
}

bool KeyboardShortcut::isValid() const
{
    // Both parts are needed: a bare "v" or Shift+V would not pass, while Ctrl+V does. Paste keys
    // are a separate question, answered by isPasteKey.
    return !text::trimmed(key).isEmpty() && modifiers.containsPrimaryModifier();
}

bool KeyboardShortcut::isPasteKey(quint16 keyCode, ShortcutModifiers modifiers)
{
    constexpr quint16 kV = 9;
    constexpr quint16 kInsert = 114;
    // Compares the whole set rather than testing for contained members, so an extra modifier makes
    // it a different shortcut. The default, command | option = 3, equals neither 1 nor 9 and is
    // therefore not a paste key.
    if (keyCode == kV)
        return modifiers == ShortcutModifiers::command ||
               modifiers == ShortcutModifiers{ShortcutModifiers::command, ShortcutModifiers::shift};
    return keyCode == kInsert && modifiers == ShortcutModifiers::shift;
}

QString KeyboardShortcut::displayString() const
{
    const QString modifierText = modifiers.displayString();
    // Also the case when only bits outside the four members are set: raw value 16 is not empty,
    // yet yields no modifier text.
    if (modifierText.isEmpty())
        return keyDisplayName(key);
    return modifierText + QLatin1Char('+') + keyDisplayName(key);
}

std::optional<KeyboardShortcut>
KeyboardShortcut::fromKeyEvent(quint16 keyCode, const std::optional<QString>& charactersIgnoringModifiers,
                               ShortcutModifiers modifiers)
{
    // The key code is tried first because keys such as Return, Tab and Space carry only white
    // space as characters, which the trimming below would reduce to nothing.
    const auto named = namedKeys().constFind(keyCode);
    if (named != namedKeys().constEnd())
        return KeyboardShortcut{*named, keyCode, modifiers};
    if (!charactersIgnoringModifiers)
        return std::nullopt;
    const QString characters = text::trimmed(*charactersIgnoringModifiers).toLower();
    if (characters.isEmpty())
        return std::nullopt;
    // Takes a whole grapheme rather than one code unit, so a letter with a combining mark or a
    // surrogate pair is not split.
    return KeyboardShortcut{text::graphemePrefix(characters, 1), keyCode, modifiers};
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromKeyEvent(const QKeyEvent& event)
{
    // Qt reports the same key value for a digit on the keypad and in the main block; only this
    // modifier flag tells them apart.
    const auto code = qtkeys::keyCode(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
    if (!code)
        return std::nullopt;
    // The characters are derived from the key, not from the event's text, which for Ctrl+V is a
    // control character rather than "v".
    return fromKeyEvent(*code, qtkeys::characters(event.key()), qtkeys::modifiers(event.modifiers()));
}

QJsonObject KeyboardShortcut::toJson() const
{
    return {{kKey, key}, {kKeyCode, static_cast<qint64>(keyCode)}, {kModifiers, modifiers.toJson()}};
}

KeyboardShortcut KeyboardShortcut::fromJson(const QJsonValue& value, const QString& key)
{
    const QJsonObject o = json::decodeObject(value, key);
    QString keyText = json::requireString(o, kKey);
    // The bounds protect the narrowing cast: without them 65536 would wrap to key code 0.
    const auto code = static_cast<quint16>(json::requireInteger(o, kKeyCode, 0, std::numeric_limits<quint16>::max()));
    const ShortcutModifiers modifiers = ShortcutModifiers::fromJson(json::require(o, kModifiers), kModifiers);
    return {std::move(keyText), code, modifiers};
}

bool operator==(const KeyboardShortcut& a, const KeyboardShortcut& b)
{
    // The cheap integer comparisons run first, so texts are normalized only when they match. A
    // precomposed "é" then equals "e" followed by a combining accent, though the code units
    // differ.
    return a.keyCode == b.keyCode && a.modifiers == b.modifiers &&
           a.key.normalized(QString::NormalizationForm_C) == b.key.normalized(QString::NormalizationForm_C);
}

} // namespace tovarine
