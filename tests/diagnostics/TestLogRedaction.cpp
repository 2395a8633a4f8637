#include "diagnostics/PrivacyLogger.h"
#include "foundation/PrivacySafeError.h"

#include <QDir>
#include <QTest>

#include <stdexcept>

using namespace tovarine;

template <class T> class GenericFailure final : public std::runtime_error {
public:
    GenericFailure()
        : std::runtime_error("generic")
    {
    }
};

namespace {

// An error whose underlying link can be pointed anywhere, including back up the chain.
class LinkedError final : public Error {
public:
    LinkedError(QString domain, qint64 code, QString text)
        : m_domain(std::move(domain))
        , m_code(code)
        , m_text(std::move(text))
    {
    }
    QString typeName() const override { return QStringLiteral("Tests.LinkedError"); }
    QString domain() const override { return m_domain; }
    qint64 code() const override { return m_code; }
    QString localizedDescription() const override { return m_text; }
    QString description() const override { return m_text; }
    std::shared_ptr<const Error> underlyingError() const override { return m_next.lock(); }
    std::weak_ptr<const Error> m_next;

private:
    QString m_domain;
    qint64 m_code;
    QString m_text;
};

} // namespace

class TestLogRedaction final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void redact_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QStringList names{
            "clipboard",    "payload",        "decrypted",   "raw",          "text",        "image",
            "url",          "file",           "filename",    "path",         "query",       "searchQuery",
            "sqlArguments", "arguments",      "token",       "secret",       "password",    "plainText",
            "rawKey",       "rawKeyValue",    "focusedText", "documentName", "windowTitle", "thirdPartyWindowTitle",
            "copiedURL",    "copiedFilename", "copiedFile"};
        for (const QString& name : names) {
            QTest::addRow("pair %s", qPrintable(name)) << QStringLiteral("before %1 = v4lue; after").arg(name.toUpper())
                                                       << QStringLiteral("before %1=<redacted>; after").arg(name);
        }
        QTest::newRow("pair holding a url") << "url=https://example.com/a"
                                            << "url=<redacted>";
        QTest::newRow("double-quoted value with blanks") << "text=\"two words\" end"
                                                         << "text=<redacted> end";
        QTest::newRow("single-quoted value") << "secret = 'a b c',x"
                                             << "secret=<redacted>,x";
        QTest::newRow("unclosed quote") << "text=\"open words"
                                        << "text=<redacted> words";
        QTest::newRow("name inside a longer word") << "myurl=plain"
                                                   << "myurl=plain";
        QTest::newRow("url then comma") << "see https://example.com/x?q=1, then more"
                                        << "see <redacted-url>, then more";
        QTest::newRow("url stops at a quote") << "\"http://a.b/c\""
                                              << "\"<redacted-url>\"";
        QTest::newRow("capital scheme is no url") << "HTTPS://example.com"
                                                  << "HTTPS://example.com";
        QTest::newRow("path inside a url") << "http://h/Users/alice/x"
                                           << "<redacted-url>";
        QTest::newRow("secret key") << "key sk_live_4eC39HqLyjWDarjtT1zdp7dc ok"
                                    << "key <redacted-token> ok";
        QTest::newRow("publishable key") << "PK-TEST-abcdefghijkl"
                                         << "<redacted-token>";
        QTest::newRow("workspace token") << "xoxb-123456789012-abcdef"
                                         << "<redacted-token>";
        QTest::newRow("hosting token") << "ghp_abcdefghijklmnopqrstuvwxyz0123"
                                       << "<redacted-token>";
        QTest::newRow("personal access token") << "github_pat_11ABCDEFG0123456789_xyz"
                                               << "<redacted-token>";
        QTest::newRow("api key") << "(api_abcdefghijkl)"
                                 << "(<redacted-token>)";
        QTest::newRow("token too short") << "sk_abcdefghijk"
                                         << "sk_abcdefghijk";
        QTest::newRow("token prefix inside a word") << "task_abcdefghijklmnop"
                                                    << "task_abcdefghijklmnop";
        QTest::newRow("macOS home") << "open /Users/alice/Documents/a b"
                                    << "open <redacted-path> b";
        QTest::newRow("linux home") << "/home/bob/notes.txt, more"
                                    << "<redacted-path>, more";
        QTest::newRow("root home") << "at /root/.cache/x;"
                                   << "at <redacted-path>;";
        QTest::newRow("not a home") << "/usr/share/doc and /homework/x"
                                    << "/usr/share/doc and /homework/x";
        QTest::newRow("nothing to redact") << "Opened database in 12 ms (3 rows)"
                                           << "Opened database in 12 ms (3 rows)";
        QTest::newRow("empty") << ""
                               << "";
    }

    void redact()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(PrivacyLogger::redact(input), expected);
    }

    void redactsTheProcessHome()
    {
        // Tests run with HOME in a temporary folder, outside every fixed home prefix.
        const QString home = QDir::cleanPath(qEnvironmentVariable("HOME"));
        if (!QDir::isAbsolutePath(home) || home == QLatin1String("/"))
            QSKIP("No usable HOME");
        QCOMPARE(PrivacyLogger::redact(QStringLiteral("in %1/secret.txt now").arg(home)),
                 QStringLiteral("in <redacted-path> now"));
        QCOMPARE(PrivacyLogger::redact(home), QStringLiteral("<redacted-path>"));
        QCOMPARE(PrivacyLogger::redact(home + QStringLiteral("x/y")), home + QStringLiteral("x/y"));
    }

    void sanitizeToken_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "unspecified";
        QTest::newRow("only hyphens") << "---"
                                      << "unspecified";
        QTest::newRow("blank between words") << "database open"
                                             << "database-open";
        QTest::newRow("outer marks trimmed") << "_a b."
                                             << "a-b";
        QTest::newRow("slash") << "a/b"
                               << "a-b";
        QTest::newRow("precomposed letter") << QStringLiteral("\u00e9") << "unspecified";
        QTest::newRow("combining mark") << QStringLiteral("e\u0301") << "e";
        QTest::newRow("one scalar outside the plane") << QStringLiteral("a\U0001F600b") << "a-b";
        QTest::newRow("kept alphabet") << "Db_open-2.x"
                                       << "Db_open-2.x";
    }

    void sanitizeToken()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(PrivacyLogger::sanitizeToken(input), expected);
    }

    void sanitizeMetadata()
    {
        const LogMetadata input{{QStringLiteral("Password"), QStringLiteral("hunter2")},
                                {QStringLiteral("databasePath"), QStringLiteral("/var/db")},
                                {QStringLiteral("two words"), QStringLiteral("see https://x.y/z")},
                                {QStringLiteral("count"), QStringLiteral("3")}};
        const LogMetadata expected{{QStringLiteral("Password"), QStringLiteral("<redacted>")},
                                   {QStringLiteral("databasePath"), QStringLiteral("<redacted>")},
                                   {QStringLiteral("two-words"), QStringLiteral("see <redacted-url>")},
                                   {QStringLiteral("count"), QStringLiteral("3")}};
        QCOMPARE(PrivacyLogger::sanitizeMetadata(input), expected);
    }

    void sanitizeMetadataCollisions_data()
    {
        QTest::addColumn<LogMetadata>("input");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("trailing blank after a dropped key")
            << LogMetadata{{"path", "/secret"}, {"path ", "plain"}} << "path"
            << "<redacted>";
        QTest::newRow("leading blank before a dropped key")
            << LogMetadata{{" path", "plain"}, {"path", "/secret"}} << "path"
            << "<redacted>";
        QTest::newRow("slash after a dropped key") << LogMetadata{{"url", "https://a.b"}, {"url/", "plain"}} << "url"
                                                   << "<redacted>";
        QTest::newRow("capitals and a full stop") << LogMetadata{{"Token", "abc"}, {"Token.", "plain"}} << "Token"
                                                  << "<redacted>";
    }

    void sanitizeMetadataCollisions()
    {
        QFETCH(LogMetadata, input);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const LogMetadata cleaned = PrivacyLogger::sanitizeMetadata(input);
        QCOMPARE(cleaned.size(), std::size_t(1));
        QCOMPARE(cleaned.at(key), value);
    }

    void errorChainStopsOnCycle()
    {
        auto outer = std::make_shared<LinkedError>(QStringLiteral("Outer"), 1, QStringLiteral("at /home/bob/db"));
        auto inner = std::make_shared<LinkedError>(QStringLiteral("Inner"), 2, QStringLiteral("io"));
        outer->m_next = inner;
        inner->m_next = outer;
        QCOMPARE(PrivacyLogger::safeErrorChain(*outer),
                 QStringLiteral("Outer (1): at <redacted-path> <- Inner (2): io"));
    }

    void errorChainOfOwnAndForeignErrors()
    {
        const PlatformError wrapped(
            QStringLiteral("SQLite"), 14, QStringLiteral("unable to open"),
            std::make_shared<PlatformError>(QStringLiteral("POSIX"), 13, QStringLiteral("Permission denied")));
        QCOMPARE(PrivacyLogger::safeErrorChain(wrapped),
                 QStringLiteral("SQLite (14): unable to open <- POSIX (13): Permission denied"));
        QCOMPARE(PrivacyLogger::safeErrorChain(PrivacySafeError::invalidState(QStringLiteral("x"))),
                 QStringLiteral("TovarineCore.PrivacySafeError (4): The operation couldn\u2019t be completed. "
                                "(TovarineCore.PrivacySafeError error 4.)"));
    }

    void errorType()
    {
        QCOMPARE(PrivacyLogger::safeErrorType(PrivacySafeError::captureFailed(QStringLiteral("x"))),
                 QStringLiteral("TovarineCore.PrivacySafeError"));
        QCOMPARE(PrivacyLogger::safeErrorType(std::runtime_error("boom")), QStringLiteral("std--runtime_error"));
        QCOMPARE(PrivacyLogger::safeErrorType(GenericFailure<int>()), QStringLiteral("GenericFailure-int"));
    }

    void userFacingDescription_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("expected");
        const QString sentence = QStringLiteral(
            "Paste permission is required to paste into the previous app. Pasting into other apps needs an X11 "
            "session whose display server offers XTEST; Wayland sessions do not. You can still copy the selected clip "
            "instead.");
        const int platform = int(PrivacySafeError::Kind::PlatformFailed);
        QTest::newRow("accessibility") << platform << "paste-accessibility-permission" << sentence;
        QTest::newRow("automation") << platform << "paste-automation-permission" << sentence;
        QTest::newRow("expansion without a window to paste into")
            << platform << "expansion-paste-target-unavailable"
            << "Text expansion did not run because the window you typed in is no longer in front. Your typed code "
               "was left in place.";
        QTest::newRow("typing held for a window that closed")
            << platform << "expansion-held-typing-window-closed"
            << "The keys you typed while text expansion ran were not typed, because the window you typed them in "
               "closed.";
        QTest::newRow("typing held for a window no longer in front")
            << platform << "expansion-held-typing-window-left-front"
            << "The keys you typed while text expansion ran were not typed, because the window you typed them in was "
               "no longer in front.";
        QTest::newRow("typing let go by the hold's time limit")
            << platform << "expansion-held-typing-time-limit"
            << "The keys you typed while text expansion ran may have gone in before its text rather than after it, "
               "because the expansion took too long.";
        // Nothing typed need be behind the stop: the notice does not blame the user's keys.
        QTest::newRow("group expansion stopped before its last items")
            << platform << "expansion-group-stopped-7-of-12"
            << "Text expansion pasted 7 of the 12 items of its group, then stopped, because the window you typed in "
               "did not take them in time. Anything you typed meanwhile follows the last item pasted.";
        QTest::newRow("group expansion stopped before its last item pasted was read")
            << platform << "expansion-group-stopped-1-of-12-typing-unplaced"
            << "Text expansion pasted 1 of the 12 items of its group, then stopped, because the window you typed in "
               "did not take them in time. Anything you typed meanwhile may have gone in before the last item pasted "
               "rather than after it.";
        QTest::newRow("expansion stopped before deleting its code")
            << platform << "expansion-stopped-0-of-3"
            << "Text expansion stopped before deleting your typed code, because this computer kept it waiting too "
               "long: your typed code was left in place, followed by anything you typed meanwhile. The clip is on "
               "the clipboard for you to paste yourself.";
        QTest::newRow("expansion stopped while deleting its code")
            << platform << "expansion-stopped-1-of-21"
            << "Text expansion stopped while deleting your typed code, because this computer kept it waiting too "
               "long: the last 1 of its 21 characters were deleted and the first 20 stayed, followed by anything you "
               "typed meanwhile. The clip is on the clipboard for you to paste yourself.";
        QTest::newRow("expansion stopped by a key not taken")
            << platform << "expansion-key-failed-2-of-4"
            << "Text expansion stopped while deleting your typed code, because a key it sent was not taken: the last "
               "2 of its 4 characters were deleted and the first 2 stayed, followed by anything you typed meanwhile.";
        QTest::newRow("group expansion stopped before its paste")
            << platform << "expansion-stopped-4-of-4-group"
            << "Text expansion deleted your typed code, then stopped before pasting, because this computer kept it "
               "waiting too long: anything you typed meanwhile is where the code was. Nothing of its group was "
               "pasted.";
        QTest::newRow("expansion whose code the field would delete with the character before it")
            << platform << "expansion-code-not-deletable"
            << "Text expansion did not run because the window you typed in would have deleted the character before "
               "your typed code together with the code. Your typed code was left in place; type a space before it to "
               "expand it.";
        QTest::newRow("expansion into a terminal whose programs delete the code differently")
            << platform << "expansion-code-deletion-unknown"
            << "Text expansion did not run because the terminal you typed in runs programs that delete the accents and "
               "joining characters in your typed code differently, and Tovarine cannot tell which one you typed in. "
               "Your typed code was left in place.";
        const int invalid = int(PrivacySafeError::Kind::InvalidState);
        const QString notKept = QStringLiteral(
            "The content of this clip is no longer kept: a clip in the Trash keeps only its title and summary, so it "
            "cannot be copied, pasted, opened, saved or shared. Copy the content again to keep it in the history.");
        QTest::newRow("copy of a clip in the Trash") << invalid << "copy-missing-payload" << notKept;
        QTest::newRow("paste of a clip in the Trash") << invalid << "paste-missing-payload" << notKept;
        QTest::newRow("save of a clip in the Trash") << invalid << "save-deleted-clip" << notKept;
        QTest::newRow("expansion of a removed clip")
            << invalid << "expansion-missing-payload"
            << "Text expansion did not run because its clip was removed. Your typed code was left in place.";
        QTest::newRow("e-mail without a mail program")
            << platform << "share-compose-email"
            << "No e-mail program could start a message: none is set up on this computer. Set up an e-mail program "
               "as the desktop\u2019s default for e-mail, or choose Share, then Save..., and attach the file yourself.";
        QTest::newRow("refused move") << invalid << "move-incompatible-category"
                                      << "This clip cannot be moved there: a clip in the Trash stays where it is, "
                                         "only a text clip can go back to Text, and a clip already in that category "
                                         "stays in it.";
        QTest::newRow("e-mail code, other kind") << invalid << "share-compose-email"
                                                 << "Invalid state during share-compose-email.";
        QTest::newRow("image clip whose data is no image")
            << platform << "write-image-pasteboard"
            << "This clip cannot be copied or pasted: its data is not an image Tovarine can give back. Copy the "
               "image again from the application it came from.";
        QTest::newRow("image the clipboard was not given for")
            << platform << "write-image-pasteboard-not-owned"
            << "Platform integration failed during write-image-pasteboard-not-owned.";
        QTest::newRow("other platform code") << platform << "write-file-pasteboard"
                                             << "Platform integration failed during write-file-pasteboard.";
        QTest::newRow("same code, other kind")
            << int(PrivacySafeError::Kind::InvalidState) << "paste-automation-permission"
            << "Invalid state during paste-automation-permission.";
    }

    void userFacingDescription()
    {
        QFETCH(int, kind);
        QFETCH(QString, operation);
        QFETCH(QString, expected);
        QCOMPARE(PrivacyLogger::userFacingDescription(
                     PrivacySafeError(static_cast<PrivacySafeError::Kind>(kind), operation)),
                 expected);
    }

    void foreignDescriptionsAreRedacted()
    {
        const PlatformError error(QStringLiteral("Net"), 7, QStringLiteral("fetch https://a.b/c failed"));
        QCOMPARE(PrivacyLogger::userFacingDescription(error), QStringLiteral("Net (7): fetch <redacted-url> failed"));
        QCOMPARE(PrivacyLogger::safeDiagnosticDescription(error),
                 QStringLiteral("Net (7): fetch <redacted-url> failed"));
    }
};

QTEST_GUILESS_MAIN(TestLogRedaction)
#include "TestLogRedaction.moc"
