#pragma once

#include <QJsonObject>
#include <QString>

#include <initializer_list>
#include <optional>

class QKeyEvent;

namespace tovarine {

/// A set of modifier keys over a 64-bit raw value. Bits other than the four
/// members carry no meaning and pass through coding and comparison unchanged.
/// Qt's own convention maps the members: command is Ctrl, option is Alt,
/// control is Super (Meta), shift is Shift.
class ShortcutModifiers final {
public:
    static const ShortcutModifiers command;
    static const ShortcutModifiers option;
    static const ShortcutModifiers control;
    static const ShortcutModifiers shift;

    constexpr ShortcutModifiers() = default;
    constexpr explicit ShortcutModifiers(qint64 rawValue)
        : m_rawValue(rawValue)
    {
    }
    constexpr ShortcutModifiers(std::initializer_list<ShortcutModifiers> members)
    {
        for (ShortcutModifiers member : members)
            m_rawValue |= member.m_rawValue;
    }

    constexpr qint64 rawValue() const { return m_rawValue; }
    constexpr bool isEmpty() const { return m_rawValue == 0; }
    constexpr bool contains(ShortcutModifiers other) const
    {
        return (m_rawValue & other.m_rawValue) == other.m_rawValue;
    }
    constexpr bool isSubset(ShortcutModifiers of) const { return of.contains(*this); }
    constexpr bool isDisjoint(ShortcutModifiers with) const { return (m_rawValue & with.m_rawValue) == 0; }
    constexpr void insert(ShortcutModifiers other) { m_rawValue |= other.m_rawValue; }
    constexpr void remove(ShortcutModifiers other) { m_rawValue &= ~other.m_rawValue; }

    friend constexpr ShortcutModifiers operator|(ShortcutModifiers a, ShortcutModifiers b)
    {
        return ShortcutModifiers(a.m_rawValue | b.m_rawValue);
    }
    friend constexpr ShortcutModifiers operator&(ShortcutModifiers a, ShortcutModifiers b)
    {
        return ShortcutModifiers(a.m_rawValue & b.m_rawValue);
    }
    friend constexpr ShortcutModifiers operator^(ShortcutModifiers a, ShortcutModifiers b)
    {
        return ShortcutModifiers(a.m_rawValue ^ b.m_rawValue);
    }
    /// Subtraction: the members of `a` that are not in `b`.
    friend constexpr ShortcutModifiers operator-(ShortcutModifiers a, ShortcutModifiers b)
    {
        return ShortcutModifiers(a.m_rawValue & ~b.m_rawValue);
    }
    friend constexpr bool operator==(ShortcutModifiers, ShortcutModifiers) = default;

    /// Command, option or control is present; shift alone is not enough.
    bool containsPrimaryModifier() const;
    /// The present members as "Ctrl", "Alt", "Shift", "Super", always in that
    /// order, joined with "+"; empty for the empty set.
    QString displayString() const;

    /// The bare raw integer.
    QJsonValue toJson() const;
    static ShortcutModifiers fromJson(const QJsonValue& value, const QString& key = {});

private:
    qint64 m_rawValue = 0;
};

inline constexpr ShortcutModifiers ShortcutModifiers::command(qint64(1));
inline constexpr ShortcutModifiers ShortcutModifiers::option(qint64(2));
inline constexpr ShortcutModifiers ShortcutModifiers::control(qint64(4));
inline constexpr ShortcutModifiers ShortcutModifiers::shift(qint64(8));

/// A global keyboard shortcut. `keyCode` keeps the platform-neutral stored
/// numbering (9 is V, 49 Space, 51 Backspace, ...); the host layer maps it to
/// its own keys.
struct KeyboardShortcut {
    /// A named key token ("return", "f5", "page-up", ...) or one lower-case character ("v").
    QString key;
    quint16 keyCode = 0;
    ShortcutModifiers modifiers;

    /// Ctrl+Alt+V: key "v", key code 9, command and option.
    static const KeyboardShortcut& defaultOpenStudio();

    /// The trimmed key is not empty and a primary modifier is present; the key code plays no part.
    bool isValid() const;
    /// One of the keys this app types to paste (Ctrl+V, Ctrl+Shift+V, Shift+Insert):
    /// as the shortcut, its grab would take the app's own paste from the window.
    static bool isPasteKey(quint16 keyCode, ShortcutModifiers modifiers);
    /// The modifier text, "+", then the key's display name ("Ctrl+Alt+V"); the
    /// key's name alone without modifiers.
    QString displayString() const;

    /// A shortcut from a key event: a named key when the code is one, else the
    /// first character of the trimmed, lower-cased characters. No value when
    /// neither gives a key. Makes no validity check.
    static std::optional<KeyboardShortcut> fromKeyEvent(quint16 keyCode,
                                                        const std::optional<QString>& charactersIgnoringModifiers,
                                                        ShortcutModifiers modifiers);
    /// The same from a Qt key event: Ctrl is command, Alt option, Super (Meta)
    /// control, Shift shift. No value for a key without a stored code (a lone
    /// modifier, Escape, a key outside the US layout).
    static std::optional<KeyboardShortcut> fromKeyEvent(const QKeyEvent& event);

    /// {"key", "keyCode" (0 to 65535), "modifiers"}; decoding is strict and does not check validity.
    QJsonObject toJson() const;
    static KeyboardShortcut fromJson(const QJsonValue& value, const QString& key = {});

    /// Key texts compare under Unicode canonical equivalence.
    friend bool operator==(const KeyboardShortcut& a, const KeyboardShortcut& b);
};

} // namespace tovarine
