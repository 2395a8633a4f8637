/*
 * Exercises the stored list of file URLs: its JSON form, its import from older property lists, its
 * fingerprint and the texts shown for it. Byte helpers build the import data, some through
 * libplist and some by hand, since malformed or deeply nested lists can't be had from the library.
 * Import answers with no value when it refuses a list, whereas JSON decoding throws, with one kind
 * of error for a bad shape and another for bad content. One import runs in a child process, so
 * that its limits on time and memory don't touch the other tests.
 */
#include "foundation/PrivacySafeError.h"
#include "model/FileListPayload.h"
#include "foundation/JsonCoding.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <plist/plist.h>

#include <memory>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tovarine;

namespace {

// Both names look the same on screen but differ in their bytes: here "e" is followed by a
// combining accent (65 CC 81 in UTF-8), while the next one uses a single character (C3 A9).
const QString kDecomposed = QStringLiteral("/tmp/Cafe\u0301.txt");
const QString kPrecomposed = QStringLiteral("/tmp/Caf\u00E9.txt");

// Builds the expected URLs with fromLocalFile, which escapes characters such as a space or "#"
// that would otherwise have a meaning in a URL.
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
    // The array owns what is appended to it, so freeing it also frees the strings and the caller's
    // extra node. The caller must not free that node again.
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
    // Copies the bytes before the next line releases libplist's buffer, so the order of the two
    // matters. Binary and XML output each have their own release function.
    QByteArray result(bytes, static_cast<qsizetype>(length));
    binary ? plist_to_bin_free(bytes) : plist_to_xml_free(bytes);
    return result;
}

// Writes the lowest width bytes of the value, most significant first, as binary property lists
// require. With value 4097 and width 4 the shifts are 24, 16, 8 and 0, giving 00 00 10 01.
QByteArray bigEndian(quint64 value, int width)
{
    QByteArray bytes;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

/// A binary property list written by hand, so that shapes libplist would never write (or could
/// not write without recursing) can be built: the objects in order, the first the root.
QByteArray binaryList(const QList<QByteArray>& objects, int referenceSize = 4)
{
    QByteArray bytes("bplist00");
    QList<quint64> offsets;
    for (const QByteArray& object : objects) {
        // Noted before the object is appended, so it is the object's own start. The first one is
        // 8, just past the header.
        offsets.append(quint64(bytes.size()));
        bytes += object;
    }
    // The offset table begins where the last object ends. It holds 4 bytes per object, in the
    // order given, and an object is referred to by its position in that table.
    const quint64 table = quint64(bytes.size());
    for (quint64 offset : offsets)
        bytes += bigEndian(offset, 4);
    // The 32-byte trailer: six unused bytes, the width of an offset, the width of a reference, the
    // object count, the root's index and the table's position. The reference width must match the
    // one given to arrayObject, or the references are read wrongly.
    bytes += QByteArray(6, '\0') + char(4) + char(referenceSize) + bigEndian(quint64(objects.size()), 8) +
             bigEndian(0, 8) + bigEndian(table, 8);
    return bytes;
}

/// An array object (fewer than 15 elements) of references to the given objects.
QByteArray arrayObject(const QList<quint64>& references, int referenceSize = 4)
{
    // The high half of the marker byte says array and the low half holds the count, so two
    // references give 0xA2. A low half of 15 would mean that the count follows separately, hence
    // the limit.
    QByteArray object(1, char(0xA0 | references.size()));
    for (quint64 reference : references)
        object += bigEndian(reference, referenceSize);
    return object;
}

// Lists the same two paths as the libplist versions in legacyListForms, with the accented letter
// as raw UTF-8 bytes, so all three must give equal URLs.
const QByteArray kHandWrittenXml = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\"><array><string>/tmp/a b</string><string>/tmp/Caf\xC3\xA9.txt</string></array></plist>\n");

/// The bytes of address space this process maps now.
rlim_t mappedBytes()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The first field of statm is the total program size in pages, so it is multiplied by the page
    // size. If the file can't be opened the result is 0.
    return rlim_t(status.readAll().split(' ').value(0).toULongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
}

} // namespace

class TestFileListPayload final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void jsonRoundTrip()
    {
        // The length is passed because the data begins with a zero byte, at which a plain C string
        // would end. The two bytes appear below as "AAE=" in Base64.
        const FileListPayload withLegacy(files({"/tmp/a b", kPrecomposed, "/tmp/x#1?.txt"}), QByteArray("\x00\x01", 2));
        const FileListPayload plain({QUrl::fromLocalFile("/tmp/a"), QUrl("https://example.com/x?y=1")});
        // Qt keeps the second "#" as given, yet reads it back escaped.
        const FileListPayload hashInFragment({QUrl("file://##/tm"), QUrl("https://example.com/##")});
        QCOMPARE(hashInFragment.encodedData(),
                 QByteArray("{\"fileURLs\":[\"file://#%23/tm\",\"https://example.com/#%23\"],\"version\":1}"));
        // Reading back what was written must give an equal payload, for file URLs, web URLs and
        // awkward fragments alike.
        for (const FileListPayload& payload : {withLegacy, plain, hashInFragment})
            QCOMPARE(FileListPayload::fromData(payload.encodedData()), payload);

        const QJsonObject object = json::parseObject(withLegacy.encodedData());
        QCOMPARE(object.value("version").toInteger(), 1);
        QCOMPARE(object.value("fileURLs").toArray().at(0).toString(), QStringLiteral("file:///tmp/a%20b"));
        QCOMPARE(object.value("fileURLs").toArray().at(1).toString(), QStringLiteral("file:///tmp/Caf%C3%A9.txt"));
        // "#" and "?" belong to the file name here, so they are stored as %23 and %3F. Left bare,
        // they would start a fragment or a query and cut the path short.
        QCOMPARE(object.value("fileURLs").toArray().at(2).toString(), QStringLiteral("file:///tmp/x%231%3F.txt"));
        QCOMPARE(object.value("legacyFilenamesData").toString(), QStringLiteral("AAE="));
        // Without legacy data the key is left out, not written as null, though null is accepted
        // when reading.
        QVERIFY(!json::parseObject(plain.encodedData()).contains("legacyFilenamesData"));
    }

    // What reading accepts, writing gives back: a payload read from any stored text reads back as itself.
    void readPayloadReadsBackUnchanged_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("fragment holding escaped hashes and a plain one")
            << QByteArray("{\"version\":1,\"fileURLs\":[\"file:///fi#%23%23#file\"]}");
        QTest::newRow("fragment holding a plain and an escaped hash")
            << QByteArray("{\"version\":1,\"fileURLs\":[\"file:///fi#a#%23b\",\"https://example.com/#%23#\"]}");
    }

    void readPayloadReadsBackUnchanged()
    {
        QFETCH(QByteArray, json);
        try {
            const FileListPayload payload = FileListPayload::fromData(json);
            QCOMPARE(FileListPayload::fromData(payload.encodedData()), payload);
            // Comparing the bytes as well shows that the spelling has settled after one round and
            // doesn't gain further escapes each time it is saved.
            QCOMPARE(FileListPayload::fromData(payload.encodedData()).encodedData(), payload.encodedData());
        } catch (const json::DecodingError&) {
            // Refused when first read: nothing is stored that reads back otherwise.
        }
    }

    void decodeIsStrict_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Tells which error is expected. Well-formed JSON with an unsupported version or no URLs
        // gives an invalid state error, while a missing member, a wrong type or unparsable text
        // gives a decoding error.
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
            // The error is caught by hand because its value is compared too, not just its type.
            try {
                FileListPayload::fromData(json);
                // Without this line, data that decoded without any exception would pass the test.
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
            // The legacy bytes are kept exactly as received, and not rewritten from the parsed
            // list, so each of the three forms has to come back unchanged.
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
        // Five strings give four URLs, as the blank one is dropped. The ".." removes "tmp" from
        // the second path, and the relative path is resolved against the current directory, so the
        // expected value is computed at run time.
        QCOMPARE(payload->fileURLs(),
                 files({"/tmp/spaced ", "/etc/x", "/tmp/a", QDir::currentPath() + QStringLiteral("/rel/b")}));
        // "//tmp/a" could be read as host "tmp" with path "/a". The host must be empty, with the
        // doubled slash reduced to one.
        QCOMPARE(payload->fileURLs().at(2).host(), QString());
    }

    void legacyListRejects_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("dictionary root") << QByteArray(
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>/tmp</string></dict></plist>");
        // One entry that isn't a string spoils the whole list, even though a usable path stands
        // before it.
        QTest::newRow("array holding a number") << plistOf({"/tmp/a"}, true, plist_new_uint(4));
        QTest::newRow("only blank entries") << plistOf({"", "  \n"}, false);
        QTest::newRow("empty array") << plistOf({}, true);
        QTest::newRow("not a property list") << QByteArray("/tmp/a\n/tmp/b");
        // Twenty bytes keep the header and some of the objects but lose the trailer at the end,
        // without which the root can't be found.
        QTest::newRow("truncated binary") << plistOf({"/tmp/a"}, true).left(20);
        QTest::newRow("empty") << QByteArray();
    }

    void legacyListRejects()
    {
        QFETCH(QByteArray, data);
        QCOMPARE(FileListPayload::fromLegacyFilenamesData(data), std::nullopt);
    }

    void legacyListShapesThatWouldExhaustTheParser_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Each array holds the next one; libplist recursed into all of them and overflowed the stack.
        QList<QByteArray> nested;
        // Object 0 refers to object 1, and so on, until the last one is an empty array that ends
        // the chain.
        for (quint64 index = 0; index < 100'000; ++index)
            nested.append(index + 1 < 100'000 ? arrayObject({index + 1}) : arrayObject({}));
        QTest::newRow("100,000 nested binary arrays") << binaryList(nested);
        QTest::newRow("100,000 nested XML arrays")
            << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\">") + QByteArray("<array>").repeated(100'000) +
                   QByteArray("</array>").repeated(100'000) + QByteArray("</plist>");
        // The list has two objects, with indexes 0 and 1, so index 7 points nowhere. The marker
        // 0x56 stands for a string of 6 characters.
        QTest::newRow("reference past the last object") << binaryList({arrayObject({7}), QByteArray("\x56/tmp/a")});
        // The marker 0x5E promises 14 characters, but just 4 follow before the offset table
        // begins.
        QTest::newRow("string running into the offset table") << binaryList({arrayObject({1}), QByteArray("\x5E/tmp")});
        // The array refers 4,097 times to one string of 4,096 bytes. The list itself takes about
        // 20 KB, but expanded it would come to 16,781,312 bytes, so the bound has to count shared
        // objects each time they are used. In both markers the low half is 15, and 0x12 then
        // introduces a 4-byte count.
        QTest::newRow("one string shared past the size bound")
            << binaryList({QByteArray("\xAF\x12") + bigEndian(4'097, 4) + bigEndian(1, 4).repeated(4'097),
                           QByteArray("\x5F\x12") + bigEndian(4'096, 4) + QByteArray(4'096, 'a')});
        // The string by itself is longer than the limit by the five characters of "/tmp/", before
        // any XML around it is counted.
        QTest::newRow("over the size bound") << plistOf(
            {QStringLiteral("/tmp/") + QString(FileListPayload::maximumLegacyFilenamesDataSize, QLatin1Char('a'))},
            false);
    }

    void legacyListShapesThatWouldExhaustTheParser()
    {
        QFETCH(QByteArray, data);
        QCOMPARE(FileListPayload::fromLegacyFilenamesData(data), std::nullopt);
    }

    void legacyListWithSharedReferencesStaysSmall()
    {
        // 30 arrays, each holding the next one twice: parsed naively, 2^30 copies of the last.
        QList<QByteArray> objects;
        // Array 0 holds object 1 twice, and so on up to array 29, which holds the string at index
        // 30 twice. Indexes this small fit in one byte, hence the reference size of 1.
        for (quint64 index = 0; index < 30; ++index)
            objects.append(arrayObject({index + 1, index + 1}, 1));
        objects.append(QByteArray("\x56/tmp/a"));
        const QByteArray data = binaryList(objects, 1);

        // Parsing happens in a child because the address space limit applies to a whole process
        // and would otherwise stay in force for the tests that follow.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // A parser that takes too long is ended by the alarm signal after 60 seconds, so the
            // parent's waitpid can't hang on it.
            alarm(60);
            // 256 MB more than the child maps already (a sanitizer reserves terabytes up front).
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            // Lowers the soft limit alone and leaves the hard limit as read. It is measured from
            // what is already mapped, since a fixed figure could lie below the child's current
            // size.
            limit.rlim_cur = mappedBytes() + 256 * 1024 * 1024;
            setrlimit(RLIMIT_AS, &limit);
            // Reports 0 if the list was refused and 1 if it was accepted. _exit skips the exit
            // handlers and stream flushing inherited from the parent, whose output could otherwise
            // appear twice.
            _exit(FileListPayload::fromLegacyFilenamesData(data) ? 1 : 0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // This is false when a signal ended the child, for example the alarm or an abort after a
        // failed allocation. The exit code has a meaning only after this check.
        QVERIFY2(WIFEXITED(status), "the child died");
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void legacyListWithManyStrings()
    {
        // More than 14 elements: the count follows the array's marker as an integer.
        QStringList paths;
        // With 300 strings besides the array, the object indexes no longer fit in one byte, so
        // wider references are covered as well.
        for (int index = 0; index < 300; ++index)
            paths << QStringLiteral("/tmp/file-%1").arg(index);
        const auto payload = FileListPayload::fromLegacyFilenamesData(plistOf(paths, true));
        QVERIFY(payload);
        QCOMPARE(payload->fileURLs(), files(paths));
    }

    void fingerprint()
    {
        // The length counts 12 characters of prefix, one zero byte as separator and 6 characters
        // of path, 19 in all. It has to be given because of the zero byte in the middle.
        QCOMPARE(FileListPayload(files({"/tmp/a"})).fingerprintData(), QByteArray("file-list-v1\0/tmp/a", 19));
        // With no files there is no separator either: the zero byte comes before a path and
        // doesn't follow the prefix by itself.
        QCOMPARE(FileListPayload({}).fingerprintData(), QByteArray("file-list-v1"));
        // Both spellings of the accented name must give one fingerprint, otherwise the same list
        // would count as two.
        QCOMPARE(FileListPayload(files({kDecomposed})).fingerprintData(),
                 FileListPayload(files({kPrecomposed})).fingerprintData());
        QCOMPARE(FileListPayload(files({"/tmp/x/../a"})).fingerprintData(),
                 FileListPayload(files({"/tmp/a"})).fingerprintData());
        // A URL that isn't a local file goes in whole and still escaped, and the version is part
        // of the prefix: 12 + 1 + 25 = 38 bytes.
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
        // The trailing slash is dropped, since otherwise the last component would be empty and the
        // folder would have no name.
        QTest::newRow("a folder") << files({"/home/me/Photos/"}) << "Photos"
                                  << "Photos"
                                  << "/home/me/Photos";
        QTest::newRow("root") << files({"/"}) << "/"
                              << "/"
                              << "/";
        QTest::newRow("empty last component gives the path") << QList<QUrl>{QUrl("https://example.com/")} << "/"
                                                             << "/"
                                                             << "/";
        // The title counts the files unless there is exactly one, so an empty list gives "0
        // Files", while its summary and plain text are empty.
        QTest::newRow("no files") << QList<QUrl>() << "0 Files"
                                  << ""
                                  << "";
        QTest::newRow("two") << files({"/a", "/b"}) << "2 Files"
                             << "a, b"
                             << "/a\n/b";
        QTest::newRow("three") << files({"/x/a", "/x/b", "/x/c"}) << "3 Files"
                               << "a, b, c"
                               << "/x/a\n/x/b\n/x/c";
        // The summary names the first three files and counts the rest, here 4 - 3 = 1. The plain
        // text still lists all the paths, one per line.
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

// Supplies main() with a core application and no GUI, so no display is needed. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFileListPayload)
#include "TestFileListPayload.moc"
