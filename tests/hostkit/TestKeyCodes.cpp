/*
 * Checks that two key tables agree: hostkit::x11Keysym(), from a stored code to an X11 keysym, and
 * qtkeys::keyCode(), from a Qt key to a stored code. qtKeyOf() joins them by turning a keysym into
 * a Qt key. The test goes round from each code that has a keysym back to the same code, then
 * starts from the Qt keys and asks that each code they give has a keysym.
 */
#include "HostKit/KeyCodes.h"
#include "model/QtKeyCodes.h"

#include <QChar>
#include <QTest>

#include <X11/keysym.h>

using namespace tovarine;

namespace {

// The flag is needed because Qt uses one key value for both places: the keypad's plus and the main
// plus are both Qt::Key_Plus.
struct NamedKey {
    quint32 keysym;
    int qtKey;
    bool keypad;
};

// The keys outside the printable ASCII range, as the toolkit names them.
const NamedKey kNamedKeys[] = {
    {XK_BackSpace, Qt::Key_Backspace, false},
    {XK_Return, Qt::Key_Return, false},
    {XK_Tab, Qt::Key_Tab, false},
    {XK_Home, Qt::Key_Home, false},
    {XK_End, Qt::Key_End, false},
    {XK_Prior, Qt::Key_PageUp, false},
    {XK_Next, Qt::Key_PageDown, false},
    {XK_Delete, Qt::Key_Delete, false},
    {XK_Insert, Qt::Key_Insert, false},
    {XK_Left, Qt::Key_Left, false},
    {XK_Right, Qt::Key_Right, false},
    {XK_Up, Qt::Key_Up, false},
    {XK_Down, Qt::Key_Down, false},
    {XK_KP_Decimal, Qt::Key_Period, true},
    {XK_KP_Multiply, Qt::Key_Asterisk, true},
    {XK_KP_Add, Qt::Key_Plus, true},
    {XK_KP_Divide, Qt::Key_Slash, true},
    {XK_KP_Subtract, Qt::Key_Minus, true},
    {XK_KP_Equal, Qt::Key_Equal, true},
};

/// The toolkit's key for a keysym of the table; `keypad` tells the keypad's keys apart.
std::optional<std::pair<int, bool>> qtKeyOf(quint32 keysym)
{
    // Keysyms in this range equal their ASCII codes, while Qt names letter keys by the capital:
    // 0x61 for "a" becomes 0x41, Qt::Key_A.
    if (keysym >= 0x20 && keysym <= 0x7e)
        return std::pair{int(QChar(char16_t(keysym)).toUpper().unicode()), false};
    if (keysym >= XK_F1 && keysym <= XK_F12)
        return std::pair{int(Qt::Key_F1 + (keysym - XK_F1)), false};
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return std::pair{int(Qt::Key_0 + (keysym - XK_KP_0)), true};
    for (const NamedKey& named : kNamedKeys) {
        if (named.keysym == keysym)
            return std::pair{named.qtKey, named.keypad};
    }
    // The caller fails on this, so a keysym newly added to the table must also be made known here.
    return std::nullopt;
}

} // namespace

class TestKeyCodes final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both tables place a key at the same stored code, so a recorded shortcut
    // grabs the key it was recorded with.
    void keysymsAgreeWithTheToolkitTable()
    {
        int keys = 0;
        // An int, since a quint16 counter would wrap from 0xffff to 0 and the loop would not end.
        for (int code = 0; code <= 0xffff; ++code) {
            const std::optional<quint32> keysym = hostkit::x11Keysym(quint16(code));
            if (!keysym)
                continue;
            ++keys;
            const auto qtKey = qtKeyOf(*keysym);
            QVERIFY2(qtKey, qPrintable(QStringLiteral("no toolkit key for code %1").arg(code)));
            QCOMPARE(qtkeys::keyCode(qtKey->first, qtKey->second), std::optional<quint16>(quint16(code)));
        }
        // Codes without a keysym are skipped above, so only this count notices a lost entry. The
        // 19 named keys, 12 function keys and 10 keypad digits make 41 at most, which leaves at
        // least 48 for the printable range.
        QCOMPARE(keys, 89);

        // Every code the toolkit table gives has a keysym.
        QList<std::pair<int, bool>> qtKeys;
        for (int key = Qt::Key_Space; key <= Qt::Key_AsciiTilde; ++key)
            qtKeys.append({key, false});
        for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key)
            qtKeys.append({key, false});
        for (const NamedKey& named : kNamedKeys)
            qtKeys.append({named.qtKey, named.keypad});
        for (int key = Qt::Key_0; key <= Qt::Key_9; ++key)
            qtKeys.append({key, true});
        for (const auto& [key, keypad] : qtKeys) {
            // Keys the toolkit table has no code for are passed over; the range from space to
            // tilde also holds values that are no Qt key, such as 0x61.
            if (const std::optional<quint16> code = qtkeys::keyCode(key, keypad))
                QVERIFY2(hostkit::x11Keysym(*code), qPrintable(QStringLiteral("no keysym for code %1").arg(*code)));
        }
    }
};

QTEST_GUILESS_MAIN(TestKeyCodes)
#include "TestKeyCodes.moc"
