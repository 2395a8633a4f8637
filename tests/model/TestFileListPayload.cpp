#include "foundation/PrivacySafeError.h"
#include "model/FileListPayload.h"
#include "foundation/JsonCoding.h"

#include <QDir>
#include <QTest>

#include <plist/plist.h>

#include <memory>

using namespace tovarine;

namespace {

const QString kDecomposed = QStringLiteral("/tmp/Cafe\u0301.txt");
const QString kPrecomposed = QStringLiteral("/tmp/Caf\u00E9.txt");

QList<QUrl> files(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

/// A property list written by libplist: a root array holding `strings`, then `extra` when given.
QByteArray plistOf(const QStringList& strings, bool binary, plist_t extra = nullptr)
{
    std::unique_ptr<void, void (*)(plist_t)> array(plist_new_array(), plist_free);
    for (const QString& string : strings)
        plist_array_append_item(array.get(), plist_new_string(string.toUtf8().constData()));
    if (extra)
        plist_array_append_item(array.get(), extra);
    char* bytes = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(array.get(), &bytes, &length);
    else
        plist_to_xml(array.get(), &bytes, &length);
    QByteArray result(bytes, static_cast<qsizetype>(length));
    binary ? plist_to_bin_free(bytes) : plist_to_xml_free(bytes);
    return result;
}

const QByteArray kHandWrittenXml = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\"><array><string>/tmp/a b</string><string>/tmp/Caf\xC3\xA9.txt</string></array></plist>\n");

} // namespace

class TestFileListPayload final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void jsonRoundTrip()
    {
        const FileListPayload withLegacy(files({"/tmp/a b", kPrecomposed, "/tmp/x#1?.txt"}), QByteArray("\x00\x01", 2));
        const FileListPayload plain({QUrl::fromLocalFile("/tmp/a"), QUrl("https://example.com/x?y=1")});
        for (const FileListPayload& payload : {withLegacy, plain})
            QCOMPARE(FileListPayload::fromData(payload.encodedData()), payload);

        const QJsonObject object = json::parseObject(withLegacy.encodedData());
        QCOMPARE(object.value("version").toInteger(), 1);
        QCOMPARE(object.value("fileURLs").toArray().at(0).toString(), QStringLiteral("file:///tmp/a%20b"));
        QCOMPARE(object.value("fileURLs").toArray().at(1).toString(), QStringLiteral("file:///tmp/Caf%C3%A9.txt"));
        QCOMPARE(object.value("fileURLs").toArray().at(2).toString(), QStringLiteral("file:///tmp/x%231%3F.txt"));
        QCOMPARE(object.value("legacyFilenamesData").toString(), QStringLiteral("AAE="));
        QVERIFY(!json::parseObject(plain.encodedData()).contains("legacyFilenamesData"));
    }

    void decodeIsStrict_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("invalidState");
        QTest::newRow("version 2") << QByteArray("{\"version\":2,\"fileURLs\":[\"file:///tmp/a\"]}") << true;
        QTest::newRow("no URLs") << QByteArray("{\"version\":1,\"fileURLs\":[]}") << true;
        QTest::newRow("no version") << QByteArray("{\"fileURLs\":[\"file:///tmp/a\"]}") << false;
        QTest::newRow("version as text") << QByteArray("{\"version\":\"1\",\"fileURLs\":[\"file:///tmp/a\"]}") << false;
        QTest::newRow("fractional version")
            << QByteArray("{\"version\":1.5,\"fileURLs\":[\"file:///tmp/a\"]}") << false;
        QTest::newRow("no fileURLs") << QByteArray("{\"version\":1}") << false;
        QTest::newRow("URL not a string") << QByteArray("{\"version\":1,\"fileURLs\":[3]}") << false;
        QTest::newRow("URL does not parse") << QByteArray("{\"version\":1,\"fileURLs\":[\"http://a b/\"]}") << false;
        QTest::newRow("empty URL") << QByteArray("{\"version\":1,\"fileURLs\":[\"\"]}") << false;
        QTest::newRow("bad Base64") << QByteArray(
                                           "{\"version\":1,\"fileURLs\":[\"file:///a\"],\"legacyFilenamesData\":\"*\"}")
                                    << false;
        QTest::newRow("not JSON") << QByteArray("{\"version\":1,") << false;
        QTest::newRow("array root") << QByteArray("[1]") << false;
    }

    void decodeIsStrict()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, invalidState);
        if (invalidState) {
            try {
                FileListPayload::fromData(json);
                QFAIL("decoded");
            } catch (const PrivacySafeError& error) {
                QCOMPARE(error, PrivacySafeError::invalidState("decode-file-list-payload"));
            }
        } else {
            QVERIFY_THROWS_EXCEPTION(json::DecodingError, FileListPayload::fromData(json));
        }
    }

    void decodeAcceptsEscapedSlashesAndNullLegacy()
    {
        const auto payload = FileListPayload::fromData(
            "{\"legacyFilenamesData\":null,\"fileURLs\":[\"file:\\/\\/\\/tmp\\/a\"],\"version\":1}");
        QCOMPARE(payload.fileURLs(), files({"/tmp/a"}));
        QCOMPARE(payload.legacyFilenamesData(), std::nullopt);
    }

    void legacyListForms()
    {
        const QStringList paths{"/tmp/a b", kPrecomposed};
        const QList<QUrl> expected = files(paths);
        for (const QByteArray& data : {kHandWrittenXml, plistOf(paths, false), plistOf(paths, true)}) {
            const auto payload = FileListPayload::fromLegacyFilenamesData(data);
            QVERIFY(payload);
            QCOMPARE(payload->fileURLs(), expected);
            QCOMPARE(payload->legacyFilenamesData(), std::optional<QByteArray>(data));
            QCOMPARE(payload->version(), 1);
        }
        QVERIFY(plistOf(paths, true).startsWith("bplist00"));
    }

    void legacyListEntries()
    {
        // A blank entry is skipped while every given byte is kept; spaces around a path belong to it.
        const QByteArray data = plistOf({" \t", "/tmp/spaced ", "/tmp/../etc/./x", "//tmp/a", "rel/b"}, true);
        const auto payload = FileListPayload::fromLegacyFilenamesData(data);
        QVERIFY(payload);
        QCOMPARE(payload->legacyFilenamesData(), std::optional<QByteArray>(data));
        QCOMPARE(payload->fileURLs(),
                 files({"/tmp/spaced ", "/etc/x", "/tmp/a", QDir::currentPath() + QStringLiteral("/rel/b")}));
        QCOMPARE(payload->fileURLs().at(2).host(), QString());
    }

    void legacyListRejects_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("dictionary root") << QByteArray(
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>/tmp</string></dict></plist>");
        QTest::newRow("array holding a number") << plistOf({"/tmp/a"}, true, plist_new_uint(4));
        QTest::newRow("only blank entries") << plistOf({"", "  \n"}, false);
        QTest::newRow("empty array") << plistOf({}, true);
        QTest::newRow("not a property list") << QByteArray("/tmp/a\n/tmp/b");
        QTest::newRow("truncated binary") << plistOf({"/tmp/a"}, true).left(20);
        QTest::newRow("empty") << QByteArray();
    }

    void legacyListRejects()
    {
        QFETCH(QByteArray, data);
        QCOMPARE(FileListPayload::fromLegacyFilenamesData(data), std::nullopt);
    }

    void fingerprint()
    {
        QCOMPARE(FileListPayload(files({"/tmp/a"})).fingerprintData(), QByteArray("file-list-v1\0/tmp/a", 19));
        QCOMPARE(FileListPayload({}).fingerprintData(), QByteArray("file-list-v1"));
        QCOMPARE(FileListPayload(files({kDecomposed})).fingerprintData(),
                 FileListPayload(files({kPrecomposed})).fingerprintData());
        QCOMPARE(FileListPayload(files({"/tmp/x/../a"})).fingerprintData(),
                 FileListPayload(files({"/tmp/a"})).fingerprintData());
        QCOMPARE(FileListPayload({QUrl("https://example.com/a%20b")}, std::nullopt, 7).fingerprintData(),
                 QByteArray("file-list-v7\0https://example.com/a%20b", 38));
    }

    void dotSegmentsAreRemoved()
    {
        const FileListPayload payload(files({"/tmp/x/../a.txt"}));
        QCOMPARE(payload.fileURLs(), files({"/tmp/a.txt"}));
        QCOMPARE(payload.displayTitle(), QStringLiteral("a.txt"));
        QCOMPARE(payload.plainTextRepresentation(), QStringLiteral("/tmp/a.txt"));
        // Climbing above the root stays at the root.
        const FileListPayload aboveRoot(files({"/tmp/../../a.txt"}));
        QCOMPARE(aboveRoot.fileURLs(), files({"/a.txt"}));
        QCOMPARE(aboveRoot.fingerprintData(), FileListPayload(files({"/a.txt"})).fingerprintData());
    }

    void titlesAndSummaries_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("plainText");
        QTest::newRow("one file") << files({"/tmp/report.pdf"}) << "report.pdf"
                                  << "report.pdf"
                                  << "/tmp/report.pdf";
        QTest::newRow("a folder") << files({"/home/me/Photos/"}) << "Photos"
                                  << "Photos"
                                  << "/home/me/Photos";
        QTest::newRow("root") << files({"/"}) << "/"
                              << "/"
                              << "/";
        QTest::newRow("empty last component gives the path") << QList<QUrl>{QUrl("mailto:")} << ""
                                                             << ""
                                                             << "";
        QTest::newRow("no files") << QList<QUrl>() << "0 Files"
                                  << ""
                                  << "";
        QTest::newRow("two") << files({"/a", "/b"}) << "2 Files"
                             << "a, b"
                             << "/a\n/b";
        QTest::newRow("three") << files({"/x/a", "/x/b", "/x/c"}) << "3 Files"
                               << "a, b, c"
                               << "/x/a\n/x/b\n/x/c";
        QTest::newRow("four") << files({"/a", "/b", "/c", "/d"}) << "4 Files"
                              << "a, b, c, +1 more"
                              << "/a\n/b\n/c\n/d";
        QTest::newRow("five") << files({"/a", "/b", "/c", "/d", "/e"}) << "5 Files"
                              << "a, b, c, +2 more"
                              << "/a\n/b\n/c\n/d\n/e";
    }

    void titlesAndSummaries()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, title);
        QFETCH(QString, summary);
        QFETCH(QString, plainText);
        const FileListPayload payload(urls);
        QCOMPARE(payload.displayTitle(), title);
        QCOMPARE(payload.displaySummary(), summary);
        QCOMPARE(payload.plainTextRepresentation(), plainText);
    }
};

QTEST_GUILESS_MAIN(TestFileListPayload)
#include "TestFileListPayload.moc"
