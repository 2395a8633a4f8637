/*
 * Checks that opening the feedback email hands the builder's URL to the desktop's default mail
 * program, and that an alert with the address appears when there is none. The process gets its own
 * XDG folders with one mail handler, whose program is absent at first. The second test links a
 * helper in its place, which records the URL it was started with. The tests share the registry and
 * the set-up paths, while alerts and the record are cleared before each.
 */
#include "HostKit/DesktopApplications.h"
#include "presentation/FeedbackEmailOpener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tovarine;

namespace {

/// Where the mail handler's program is linked when there is one, and where it records.
struct Setup {
    // The path named by the entry's Exec line. Whether a file exists here is what decides if there
    // is a mail handler.
    QString handler;
    QString record;
};
Setup setup;

// Creates missing parent folders, since opening a file does not, and treats a short write as
// failure.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

/// The one mail handler is the default for mailto; GIO ignores its entry while
/// its program is missing, which leaves no handler at all. GIO reads the folders
/// once, at its first lookup, so this runs before anything else.
bool prepare(const QString& root)
{
    setup = {root + QStringLiteral("/bin/mail-helper"), root + QStringLiteral("/mails")};
    const QString data = root + QStringLiteral("/data");
    const QString config = root + QStringLiteral("/config");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/home-data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("/config-dirs")));
    qunsetenv("XDG_CURRENT_DESKTOP");
    // Makes the folder for the handler but not the handler itself. The cache tells GIO which entry
    // handles mailto, and the list in the config folder makes it the default. The quotes in Exec
    // keep each path one argument, and "%u" is replaced by the URL.
    return QDir().mkpath(root + QStringLiteral("/bin")) &&
           writeFile(data + QStringLiteral("/applications/tovarine-test-mail.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Test Mail\nExec=\"" + QFile::encodeName(setup.handler) +
                         "\" \"" + QFile::encodeName(setup.record) + "\" %u\nMimeType=x-scheme-handler/mailto;\n") &&
           writeFile(data + QStringLiteral("/applications/mimeinfo.cache"),
                     "[MIME Cache]\nx-scheme-handler/mailto=tovarine-test-mail.desktop;\n") &&
           writeFile(config + QStringLiteral("/mimeapps.list"),
                     "[Default Applications]\nx-scheme-handler/mailto=tovarine-test-mail.desktop\n");
}

// Gives an empty array while the file does not exist, so it can be polled before the helper has
// written anything.
QByteArray recorded()
{
    QFile file(setup.record);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The system text holds an ampersand, quotes and a percent sign, so the URL has to pass through
// GIO and the start of a program with its encoding intact.
const FeedbackEmailBuilder kBuilder({QStringLiteral("feedback@example.com"), QStringLiteral("Tovarine Feedback")},
                                    {QStringLiteral("Tovarine"), QStringLiteral("1.2 (3)"),
                                     QStringLiteral("Debian 12 & \"more\" 100%")});

} // namespace

class TestFeedbackEmailOpener final : public QObject {
    Q_OBJECT

    std::unique_ptr<hostkit::DesktopApplications> m_applications = hostkit::createDesktopApplications();
    QStringList m_alerts;

    // Makes a new opener for each call, with an alert that records both texts, joined by a bar,
    // instead of showing them. The callback captures this test object, so the opener must not
    // outlive it.
    FeedbackEmailOpener opener()
    {
        return FeedbackEmailOpener(kBuilder, *m_applications, [this](const QString& text, const QString& info) {
            m_alerts << text + QLatin1Char('|') + info;
        });
    }

private Q_SLOTS:
    // Qt Test calls this before each test function. A record left by one test would otherwise
    // satisfy or break the next.
    void init()
    {
        m_alerts.clear();
        QFile::remove(setup.record);
    }

    // Needs the handler to be absent, which it checks first. The opener reports false and raises
    // exactly one alert.
    void withoutAHandlerTheAlertNamesTheAddress()
    {
        QVERIFY(!QFile::exists(setup.handler));
        QVERIFY(!opener().openFeedback());
        QCOMPARE(m_alerts, QStringList{QStringLiteral("Could not open your email app|Please email "
                                                      "feedback@example.com with your Tovarine feedback.")});
        // A program would be started without waiting for it, so a short pause gives a wrongly
        // started one time to leave its record.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(setup.record));
    }

    void theDefaultHandlerGetsTheBuildersURL()
    {
        // Linking the helper to the path in Exec is all that changes from the case without a
        // handler, so the entry itself becomes usable.
        QVERIFY(QFile::link(QStringLiteral(TOVARINE_OPEN_IN_HELPER), setup.handler));
        QVERIFY(opener().openFeedback());
        QVERIFY(m_alerts.isEmpty());

        const std::optional<QUrl> url = kBuilder.makeEmail().mailtoURL();
        QVERIFY(url);
        // The handler runs as its own process, so the record is polled for up to ten seconds. The
        // helper ends the URL with a line feed.
        QTRY_COMPARE_WITH_TIMEOUT(recorded(), url->toEncoded() + '\n', 10000);
        // What arrives decodes back to the builder's texts.
        const QUrl received = QUrl::fromEncoded(recorded().trimmed(), QUrl::StrictMode);
        QCOMPARE(received.path(), QStringLiteral("feedback@example.com"));
        QVERIFY(received.query(QUrl::FullyDecoded).contains(QStringLiteral("Debian 12 & \"more\" 100%")));
        // Takes the handler away again, which restores the state that the test without a handler
        // requires.
        QVERIFY(QFile::remove(setup.handler));
    }
};

// The folders and variables must be in place before the test object creates its registry. The
// temporary folder is declared first, so it outlives both the application and the test.
int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid() || !prepare(root.path()))
        return 1;
    QCoreApplication app(argc, argv);
    TestFeedbackEmailOpener test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestFeedbackEmailOpener.moc"
