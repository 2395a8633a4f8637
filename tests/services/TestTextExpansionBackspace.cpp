/*
 * Checks that the length reported by the matcher, spent as Backspaces by the deleter, fits what a
 * real QLineEdit removes per key. Each row types some earlier text and then a code with its
 * delimiter, matches the whole, deletes by the match's count and expects the earlier text back
 * unchanged. The scripts and emoji are chosen because their UTF-16 units, code points and visible
 * characters differ in number.
 */
#include "platform/SyntheticTextDeleter.h"
#include "services/LocalTextExpansionMatcher.h"

#include <QLineEdit>
#include <QTest>

using namespace tovarine;

namespace {

/// Types `text` into `edit` as a keyboard does: one key, and so one code point, at a time.
void typeKeys(QLineEdit& edit, const QString& text)
{
    // Going through UTF-32 keeps a surrogate pair together: U+1F44D is two QChars but must arrive
    // as one key.
    for (const char32_t scalar : text.toUcs4()) {
        const QString typed = QString::fromUcs4(&scalar, 1);
        QTest::sendKeyEvent(QTest::Press, &edit, Qt::Key_unknown, typed, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, &edit, Qt::Key_unknown, typed, Qt::NoModifier);
    }
}

} // namespace

// An expansion deletes the code it matched with as many Backspaces as the match counts.
// In a real line edit they remove the code and its delimiter, and nothing typed before.
class TestTextExpansionBackspace final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backspacesRemoveExactlyTheCode_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("suffix");
        QTest::newRow("hindi code and space")
            << QStringLiteral("ok न ") << QStringLiteral("नमस्ते ") << QStringLiteral("नमस्ते") << true;
        QTest::newRow("thai code after the key")
            << QStringLiteral("ก ") << QStringLiteral("`สวัสดี") << QStringLiteral("สวัสดี") << false;
        QTest::newRow("thai code of a tone mark and sara am")
            << QStringLiteral("x") << QStringLiteral("`น้ำ") << QStringLiteral("น้ำ") << false;
        // The word is typed as 5 code points, with e and U+0301 apart, while the stored code has
        // 4. The count therefore has to follow what was typed.
        QTest::newRow("code typed with a combining accent")
            << QStringLiteral("a ") << QStringLiteral("cafe\u0301`") << QStringLiteral("caf\u00E9") << true;
        // The text before is the same thumb without a skin tone, so one Backspace too many would
        // visibly eat it.
        QTest::newRow("code of an emoji with a skin tone")
            << QStringLiteral("\U0001F44D") << QStringLiteral("`\U0001F44D\U0001F3FD")
            << QStringLiteral("\U0001F44D\U0001F3FD") << false;
        QTest::newRow("latin code") << QStringLiteral("hello ") << QStringLiteral("`sig") << QStringLiteral("sig")
                                    << false;
    }

    void backspacesRemoveExactlyTheCode()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, code);
        QFETCH(bool, suffix);
        QLineEdit edit;
        edit.show();
        typeKeys(edit, before + typed);
        QCOMPARE(edit.text(), before + typed);

        const TextExpansionPreferences preferences(
            true, suffix ? ExpansionTriggerPlacement::Suffix : ExpansionTriggerPlacement::Prefix, QStringLiteral("`"),
            true, true);
        const QList<ExpansionShortcutAssignment> assignments{
            ExpansionShortcutAssignment(ExpansionShortcutAssignmentID::random(), ClipID::random(), code, std::nullopt,
                                        true, Date::fromSecondsSince1970(1), Date::fromSecondsSince1970(1))};
        // The key monitor's buffer holds what the keys typed, in order.
        const std::optional<TextExpansionMatch> match =
            LocalTextExpansionMatcher().match(before + typed, assignments, preferences);
        // Has to pass before `match` is dereferenced below.
        QVERIFY(match);

        // Stands in for the system's key posting: the deleter's key events are turned into
        // Backspaces on the edit, and any other key is reported as failed.
        SyntheticTextDeleter deleter(128, [&edit](quint16 keyCode, bool keyDown) {
            if (keyCode != SyntheticTextDeleter::deleteKeyCode)
                return false;
            if (keyDown)
                QTest::keyPress(&edit, Qt::Key_Backspace);
            else
                QTest::keyRelease(&edit, Qt::Key_Backspace);
            return true;
        });
        // The length takes in the delimiter as well as the code.
        deleter.deleteLastCharacters(int(match->typedSequenceLength));
        QCOMPARE(edit.text(), before);
    }
};

// QLineEdit is a widget and needs the QApplication that this macro creates.
QTEST_MAIN(TestTextExpansionBackspace)
#include "TestTextExpansionBackspace.moc"
