/*
 * Checks the text of the feedback email and the mailto URL that carries it. A builder takes a
 * fixed configuration and the details of the application and system, and makes an email; the email
 * then makes its own URL. The body tests compare the text exactly, including blank lines. The URL
 * tests take the query apart again without QUrlQuery and expect the original texts back, so an
 * encoding mistake cannot cancel itself out.
 */
#include "presentation/FeedbackEmail.h"

#include <QTest>

using namespace tovarine;

namespace {

// Uses the real configuration, so its subject and recipient appear in the result. The optional
// arguments go in as they are, because leaving out and trimming them is the builder's work and
// under test.
FeedbackEmail emailFor(const std::optional<QString>& versionLabel, const std::optional<QString>& systemVersion,
                       const QString& appName = QStringLiteral("Tovarine"))
{
    return FeedbackEmailBuilder(FeedbackEmailConfiguration::tovarine(), {appName, versionLabel, systemVersion})
        .makeEmail();
}

/// Each query item of `url`, split at "&" and the first "=", percent-decoded as
/// a mail application would.
QList<QPair<QString, QString>> decodedQuery(const QUrl& url)
{
    QList<QPair<QString, QString>> items;
    // The query must be split while still encoded. Decoded first, an ampersand inside the body
    // would look like the start of another item. A fully encoded query is plain ASCII, so the
    // Latin-1 conversion loses nothing.
    for (const QByteArray& item : url.query(QUrl::FullyEncoded).toLatin1().split('&')) {
        // Splitting at the first "=" leaves any later one in the value.
        const qsizetype equals = item.indexOf('=');
        items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(item.left(equals))),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(equals + 1)))});
    }
    return items;
}

// Eight lines, each closed by a line feed, so the details that follow begin on line nine.
const QString kHead = QStringLiteral("Hi Tovarine team,\n"
                                     "\n"
                                     "I wanted to share this feedback:\n"
                                     "\n"
                                     "\n"
                                     "What happened or what would you like improved?\n"
                                     "\n"
                                     "\n");
// The first line feed ends the last detail line, which has none of its own, and the second makes
// the blank line before the closing sentence.
const QString kTail = QStringLiteral("\n\nNo clipboard history is attached.");

} // namespace

class TestFeedbackEmail final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins the real subject and recipient as literals; the body test compares against the
    // configuration itself and would not notice a change to them.
    void configuration()
    {
        const FeedbackEmailConfiguration& configuration = FeedbackEmailConfiguration::tovarine();
        QCOMPARE(configuration.subject, QStringLiteral("Tovarine Feedback"));
        QCOMPARE(configuration.recipientAddress, QStringLiteral("feedback@hollbeck.com"));
    }

    // The version and system lines appear only when their text has something besides white space,
    // and are trimmed. The application's line is present even for an empty name, and that name is
    // not trimmed.
    void body_data()
    {
        QTest::addColumn<QString>("appName");
        QTest::addColumn<std::optional<QString>>("versionLabel");
        QTest::addColumn<std::optional<QString>>("systemVersion");
        QTest::addColumn<QString>("details");

        QTest::newRow("all thirteen lines") << QStringLiteral("Tovarine") << std::optional<QString>("v1.2 (34)")
                                            << std::optional<QString>("Debian GNU/Linux 12 (bookworm)")
                                            << QStringLiteral("App: Tovarine\nVersion: v1.2 (34)\n"
                                                              "OS: Debian GNU/Linux 12 (bookworm)");
        QTest::newRow("neither optional") << QStringLiteral("Tovarine") << std::optional<QString>()
                                          << std::optional<QString>() << QStringLiteral("App: Tovarine");
        // A text that is present but blank must read like an absent one, so no "Version: " or "OS:
        // " label is left standing with nothing after it.
        QTest::newRow("blank texts left out") << QStringLiteral("Tovarine") << std::optional<QString>(" \n\t ")
                                              << std::optional<QString>(QString()) << QStringLiteral("App: Tovarine");
        QTest::newRow("surrounding space trimmed")
            << QStringLiteral("Tovarine") << std::optional<QString>("  v2.0\n") << std::optional<QString>("\n 12 ")
            << QStringLiteral("App: Tovarine\nVersion: v2.0\nOS: 12");
        QTest::newRow("empty app name") << QString() << std::optional<QString>() << std::optional<QString>("12")
                                        << QStringLiteral("App: \nOS: 12");
        // Two spaces follow the colon, one from the label and one from the name, and the trailing
        // space stays too.
        QTest::newRow("app name as given") << QStringLiteral(" Tovarine ") << std::optional<QString>()
                                           << std::optional<QString>() << QStringLiteral("App:  Tovarine ");
    }

    // The head and the tail are the same for every row, so only the details between them can
    // differ. Recipient and subject come from the configuration and must not follow the
    // application's name.
    void body()
    {
        QFETCH(QString, appName);
        QFETCH(std::optional<QString>, versionLabel);
        QFETCH(std::optional<QString>, systemVersion);
        QFETCH(QString, details);

        const FeedbackEmail email = emailFor(versionLabel, systemVersion, appName);
        QCOMPARE(email.body, kHead + details + kTail);
        QCOMPARE(email.recipientAddress, FeedbackEmailConfiguration::tovarine().recipientAddress);
        QCOMPARE(email.subject, FeedbackEmailConfiguration::tovarine().subject);
    }

    // Spells out the whole body without the shared head and tail constants, so an error in those
    // cannot hide one in the builder.
    void fullBodyIsExact()
    {
        const QStringList lines =
            emailFor(QStringLiteral("v1.2 (34)"), QStringLiteral("Debian 12")).body.split(QLatin1Char('\n'));
        QCOMPARE(lines, (QStringList{"Hi Tovarine team,", "", "I wanted to share this feedback:", "", "",
                                     "What happened or what would you like improved?", "", "", "App: Tovarine",
                                     "Version: v1.2 (34)", "OS: Debian 12", "", "No clipboard history is attached."}));
        // Dropping both optional lines takes the thirteen lines down to eleven, with no blank
        // lines left in their place.
        QCOMPARE(emailFor(std::nullopt, std::nullopt).body.split(QLatin1Char('\n')).size(), 11);
    }

    // Making an email must not change the builder, as the same builder may be asked more than
    // once.
    void buildsEqualEmails()
    {
        const FeedbackEmailBuilder builder(FeedbackEmailConfiguration::tovarine(),
                                           {QStringLiteral("Tovarine"), QStringLiteral("v1"), std::nullopt});
        QCOMPARE(builder.makeEmail(), builder.makeEmail());
    }

    // The version label is free text that ends up in the URL, so it serves to carry awkward
    // characters into the body.
    void mailtoDecodesBack_data()
    {
        QTest::addColumn<QString>("versionLabel");
        QTest::newRow("plain") << QStringLiteral("v1.2 (34)");
        // Each of these has a meaning in a URL: "%41" would decode to "A", "&" would start a new
        // item, and "#" would start the fragment. The plus sign must stay a plus and not become a
        // space.
        QTest::newRow("query characters") << QStringLiteral("v1%41 & b=c + d #e\nf");
        // Text that looks encoded must come back as typed, so each percent sign has to be encoded
        // itself. "%zz" and the lone "%" at the end are not even valid escapes.
        QTest::newRow("encoded-looking") << QStringLiteral("%0A%26%zz%");
        // The three characters take two, three and four bytes in UTF-8.
        QTest::newRow("non-ASCII") << QStringLiteral("v1 \u00e9\u4e2d \U0001F600");
    }

    void mailtoDecodesBack()
    {
        QFETCH(QString, versionLabel);
        const FeedbackEmail email = emailFor(versionLabel, QStringLiteral("Debian 12"));
        const std::optional<QUrl> url = email.mailtoURL();
        QVERIFY(url);
        QVERIFY(url->isValid());
        QCOMPARE(url->scheme(), QStringLiteral("mailto"));
        QCOMPARE(url->path(), QStringLiteral("feedback@hollbeck.com"));
        // Spaces must be written as "%20". A plus sign stands for a space in web forms but not in
        // a mailto URL.
        QVERIFY(url->toString(QUrl::FullyEncoded)
                    .startsWith("mailto:feedback@hollbeck.com?subject=Tovarine%20Feedback&body="));
        const QList<QPair<QString, QString>> query = decodedQuery(*url);
        // An ampersand from the label that was left unencoded would show up here as a third item.
        QCOMPARE(query.size(), 2);
        QCOMPARE(query.at(0), (QPair<QString, QString>{"subject", email.subject}));
        QCOMPARE(query.at(1), (QPair<QString, QString>{"body", email.body}));
        // Blank lines survive as encoded line feeds; nothing raw is left.
        QVERIFY(url->query(QUrl::FullyEncoded).contains("%0A%0A"));
        QVERIFY(!url->toString(QUrl::FullyEncoded).contains(QLatin1Char(' ')));
    }

    // The address holds "?", "&", "#" and "%", which left raw would start a query or a fragment.
    // The decoded path must equal the address, and the query must hold just the two items the
    // email adds.
    void addressStaysOutOfTheQuery()
    {
        const FeedbackEmail email{QStringLiteral("a?subject=x&b#c%d@example.com"), QStringLiteral("S"),
                                  QStringLiteral("B")};
        const std::optional<QUrl> url = email.mailtoURL();
        QVERIFY(url);
        QCOMPARE(url->path(QUrl::FullyDecoded), email.recipientAddress);
        QCOMPARE(decodedQuery(*url), (QList<QPair<QString, QString>>{{"subject", "S"}, {"body", "B"}}));
    }

    void noURLWhenThePartsFormNone()
    {
        // A path opening with "//" would need an authority a mailto URL has not.
        QCOMPARE((FeedbackEmail{QStringLiteral("//feedback"), QStringLiteral("S"), QStringLiteral("B")}.mailtoURL()),
                 std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestFeedbackEmail)
#include "TestFeedbackEmail.moc"
