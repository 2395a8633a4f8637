/*
 * Checks how LocalClipOpenInService turns a stored clip into something an outside application can
 * open: a list of URLs for a file clip or a link with a scheme, and a private temporary file for
 * other text and for images. The tests add clips to a new store, call the service, and compare
 * what RecordingResolver was handed with what lies on disk below m_root. The runtime folder has to
 * be set before the root is asked for, which initTestCase does once. init then removes the root
 * before each row, so a test can take the folder's existence as proof of a write.
 */
#include "support/ServiceFixture.h"

#include "HostKit/AppFolders.h"
#include "model/FileListPayload.h"
#include "platform/OpenInApplicationResolving.h"
#include "services/ClipOpenInService.h"
#include "services/OpenInTemporaryFileStore.h"
#include "support/EncodedImage.h"
#include "support/ErrorTesting.h"
#include "support/FileMode.h"
#include "support/UnreachableRepositories.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tovarine;
using test::makeClip;

namespace {

// Rows carry this tag instead of a clip id, because Qt Test runs a data function before init has
// made the store for the row.
enum class Subject { SchemeLink, PlainLink, OneSpace, Code, ImageWithPreview, Jpeg, Files };

/// Answers with `answer` (or throws `failure`) and records every call.
class RecordingResolver final : public OpenInApplicationResolving {
public:
    OpenInResolvedApplications applications(const OpenInTarget& target) override
    {
        // Recorded before the throw, so a call that fails still counts as asked.
        asked.append(target);
        if (failure)
            throw *failure;
        return answer;
    }
    // openDefaultApplication arrives here without an application and openApplication with the
    // chosen one, so the recorded pair tells the two apart.
    void open(const OpenInTarget& target, const std::optional<OpenInApplicationViewState>& application) override
    {
        opened.append({target, application});
    }
    void openWithApplicationPicker(const OpenInTarget& target) override { picked.append(target); }

    OpenInResolvedApplications answer;
    // When set, applications throws it; the two opening methods do not look at it.
    std::optional<PrivacySafeError> failure;
    QList<OpenInTarget> asked;
    QList<std::pair<OpenInTarget, std::optional<OpenInApplicationViewState>>> opened;
    QList<OpenInTarget> picked;
};

QByteArray imageBytes(const char* format)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return test::encodedImage(image, format);
}

// A file that cannot be opened yields the marker text, so a failed comparison shows a missing file
// and not an empty one.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/// Sets the modification time of `path` itself (links are not followed).
bool touch(const QString& path, double secondsSince1970)
{
    // Whole seconds only: the cast drops a fraction and the nanosecond field stays zero.
    const timespec time{static_cast<time_t>(secondsSince1970), 0};
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    const timespec times[2] = {time, time};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

Q_DECLARE_METATYPE(Subject)

class TestClipOpenInService final : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object and is deleted with it, so the runtime folder is there for
    // all tests.
    QTemporaryDir m_runtime;
    QString m_root;
    // The service is declared after the objects it is built from. Members are destroyed in reverse
    // order, so it goes first.
    std::unique_ptr<test::ServiceStoreFixture> m_store;
    std::unique_ptr<RecordingResolver> m_resolver;
    std::unique_ptr<OpenInTemporaryFileStore> m_files;
    std::unique_ptr<LocalClipOpenInService> m_service;

    // A text of nullopt and an empty QString are different inputs: image clips pass the first, the
    // empty-text refusal the second.
    ClipID add(ClipKind kind, std::optional<QString> text, QByteArray data = {},
               std::optional<QByteArray> preview = std::nullopt, bool trashed = false)
    {
        return m_store->addWithPayload(kind, std::move(text), std::move(data), std::move(preview), trashed).id;
    }

    // The name expected from the service is the clip's id followed by its kind and extension, such
    // as "-text.txt".
    QString fileOf(const ClipID& id, const char* suffix) const
    {
        return m_root + QLatin1Char('/') + id.text() + QLatin1String(suffix);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The private temporary folder is the runtime folder's when that is ours alone.
        QVERIFY(m_runtime.isValid());
        // Has to come before defaultRootDirectory, which derives the root from this variable.
        // QTemporaryDir creates its folder with access for the owner alone, which meets the
        // condition above.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        m_root = OpenInTemporaryFileStore::defaultRootDirectory().value();
        QCOMPARE(m_root, hostkit::privateTemporaryFolder().value() + QStringLiteral("/OpenIn"));
        // If the root lay outside the test's folder, init would delete a real one with all it
        // holds. A failure here keeps Qt Test from running the tests at all.
        QVERIFY(m_root.startsWith(m_runtime.path() + QLatin1Char('/')));
    }

    void init()
    {
        // Also true when the folder does not exist, as before the first row. Building the file
        // store below must not create it either, or the checks for an absent folder would fail.
        QVERIFY(QDir(m_root).removeRecursively());
        m_store = std::make_unique<test::ServiceStoreFixture>();
        m_resolver = std::make_unique<RecordingResolver>();
        m_files = std::make_unique<OpenInTemporaryFileStore>(m_root);
        m_service = std::make_unique<LocalClipOpenInService>(m_store->clips, m_store->payloads, *m_resolver, *m_files,
                                                             m_store->log.logger());
    }

    void opensWhatTheClipHolds_data()
    {
        QTest::addColumn<Subject>("subject");
        QTest::newRow("link with a scheme") << Subject::SchemeLink;
        QTest::newRow("link without a scheme") << Subject::PlainLink;
        QTest::newRow("text of one space") << Subject::OneSpace;
        QTest::newRow("code") << Subject::Code;
        QTest::newRow("image with a preview") << Subject::ImageWithPreview;
        QTest::newRow("JPEG image") << Subject::Jpeg;
        QTest::newRow("files") << Subject::Files;
    }

    void opensWhatTheClipHolds()
    {
        QFETCH(Subject, subject);
        const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/home/someone/a.pdf")),
                                QUrl::fromLocalFile(QStringLiteral("/home/someone/b c.txt"))};
        const QByteArray png = imageBytes("png");
        ClipID id = ClipID::random();
        std::optional<OpenInTarget> expected;
        // Stays empty for clips that open by URL; the checks at the end use it to tell whether a
        // file was due.
        QString written;
        QByteArray content;
        switch (subject) {
        case Subject::SchemeLink:
            // The white space around the address has to be trimmed before it is parsed as a URL.
            id = add(ClipKind::Link, QStringLiteral(" https://example.com/a?b=c\n"));
            expected = OpenInTarget::urlList({QUrl(QStringLiteral("https://example.com/a?b=c"))});
            break;
        case Subject::PlainLink:
            // Without a scheme the address is not handed over as a URL but written out as text.
            id = add(ClipKind::Link, QStringLiteral("example.com/a"));
            written = fileOf(id, "-link.txt");
            content = "example.com/a";
            break;
        case Subject::OneSpace:
            // One space is content and is written unchanged, while the empty string is refused in
            // the refusals test.
            id = add(ClipKind::Text, QStringLiteral(" "));
            written = fileOf(id, "-text.txt");
            content = " ";
            break;
        case Subject::Code:
            id = add(ClipKind::Code, QStringLiteral("const x = 1;"));
            written = fileOf(id, "-code.txt");
            content = "const x = 1;";
            break;
        case Subject::ImageWithPreview:
            // Data and preview have different formats, so both the name and the content show that
            // the full data was written.
            id = add(ClipKind::Image, std::nullopt, png, imageBytes("jpeg"));
            written = fileOf(id, "-image.png");
            content = png;
            break;
        case Subject::Jpeg:
            // The extension follows the format of the data: .jpg here, .png above.
            content = imageBytes("jpeg");
            id = add(ClipKind::Image, std::nullopt, content);
            written = fileOf(id, "-image.jpg");
            break;
        case Subject::Files:
            // The test creates neither file: the list is passed on from the payload, including the
            // name with a space.
            id = add(ClipKind::File, QStringLiteral("a.pdf"), FileListPayload(files).encodedData());
            expected = OpenInTarget::urlList(files);
            break;
        }
        if (!expected)
            expected = OpenInTarget::temporaryFile(QUrl::fromLocalFile(written));

        m_service->openDefaultApplication(id);

        QCOMPARE(m_resolver->opened.size(), 1);
        QCOMPARE(m_resolver->opened[0].first, *expected);
        QCOMPARE(m_resolver->opened[0].second, std::nullopt);
        if (written.isEmpty()) {
            // A clip that opens by URL leaves nothing on disk, not even the folder.
            QVERIFY(!QFileInfo::exists(m_root));
        } else {
            QCOMPARE(fileContent(written), content);
            // The file holds what was copied, so it and its folder are open to the owner alone.
            QCOMPARE(test::fileMode(written), 0600);
            QCOMPARE(test::fileMode(m_root), 0700);
            // Hidden names are listed too, so a leftover staging file beside the result would be
            // counted.
            QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
        }
    }

    void refusals_data()
    {
        // An index into the list that refusals builds, so both have to keep the same order: 4, for
        // example, is the image without data.
        QTest::addColumn<int>("clip");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << 0 << test::invalidState("open-in-missing-clip");
        QTest::newRow("trashed") << 1 << test::invalidState("open-in-deleted-clip");
        QTest::newRow("without payload") << 2 << test::invalidState("open-in-missing-payload");
        QTest::newRow("empty text") << 3 << test::invalidState("open-in-empty-text");
        QTest::newRow("empty image") << 4 << test::invalidState("open-in-empty-image");
        QTest::newRow("group") << 5 << test::invalidState("open-in-unsupported-group");
    }

    void refusals()
    {
        QFETCH(int, clip);
        QFETCH(QString, error);
        // All six clips are made for each row, and only the indexed one is opened.
        const QList<ClipID> ids{ClipID::random(),
                                add(ClipKind::Text, QStringLiteral("x"), {}, std::nullopt, true),
                                m_store->addClip(ClipKind::Text),
                                add(ClipKind::Text, QString()),
                                add(ClipKind::Image, std::nullopt),
                                add(ClipKind::Group, QStringLiteral("2 items"))};

        QCOMPARE(test::failureOf([&] { m_service->openDefaultApplication(ids[clip]); }), error);
        QVERIFY(m_resolver->opened.isEmpty());
        QVERIFY(!QFileInfo::exists(m_root));
        // Opening reports a refusal by its exception alone. options, in contrast, returns the
        // message and logs an event.
        QVERIFY(m_store->log.events().isEmpty());
    }

    void optionsAskWithoutWriting()
    {
        const OpenInApplicationViewState editor{QStringLiteral("editor.desktop"), QStringLiteral("Editor"),
                                                QStringLiteral("editor.desktop"),
                                                QUrl::fromLocalFile(QStringLiteral("/apps/editor.desktop"))};
        m_resolver->answer = {editor, {editor}, true};
        const ClipID id = add(ClipKind::Text, QStringLiteral("notes"));
        // The path is known before anything is written: options has to name the very file that
        // opening would create.
        const OpenInTarget file = OpenInTarget::temporaryFile(QUrl::fromLocalFile(fileOf(id, "-text.txt")));

        const OpenInOptionsViewState options = m_service->options(id);

        QCOMPARE(options, (OpenInOptionsViewState{id, editor, {editor}, true, std::nullopt}));
        QCOMPARE(m_resolver->asked, QList{file});
        QVERIFY(!QFileInfo::exists(m_root));

        // These two calls do write the file. Both hand over the same target, one with the chosen
        // application and one to the picker.
        m_service->openApplication(id, editor);
        m_service->openWithOtherApplication(id);
        QCOMPARE(m_resolver->opened, (QList{std::pair{file, std::optional(editor)}}));
        QCOMPARE(m_resolver->picked, QList{file});
        QCOMPARE(fileContent(fileOf(id, "-text.txt")), QByteArray("notes"));
    }

    void failedOptionsCarryTheMessage_data()
    {
        QTest::addColumn<bool>("resolverFails");
        QTest::addColumn<QString>("message");
        QTest::newRow("group") << false << test::invalidState("open-in-unsupported-group");
        QTest::newRow("resolver") << true << test::platformFailed("open-in-default");
    }

    void failedOptionsCarryTheMessage()
    {
        QFETCH(bool, resolverFails);
        QFETCH(QString, message);
        // Set to true so that the false expected below shows that nothing of this answer is used
        // after a failure.
        m_resolver->answer.canChooseOtherApplication = true;
        if (resolverFails)
            m_resolver->failure = PrivacySafeError::platformFailed(QStringLiteral("open-in-default"));
        const ClipID id =
            resolverFails ? add(ClipKind::Text, QStringLiteral("x")) : add(ClipKind::Group, QStringLiteral("2 items"));

        // options does not throw: either failure comes back as the message, without applications,
        // and leaves one log event.
        QCOMPARE(m_service->options(id), (OpenInOptionsViewState{id, std::nullopt, {}, false, message}));
        const auto events = m_store->log.events();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].operation(), QStringLiteral("open-in-options"));
        QCOMPARE(events[0].level(), AppLogLevel::Error);
        QCOMPARE(events[0].category(), AppLogCategory::OpenIn);
        QCOMPARE(events[0].message(), QStringLiteral("Resolving open-in options failed"));
        QVERIFY(events[0].metadata().empty());
        QVERIFY(events[0].errorSummary());
    }

    // Without an id the answer has to come before any lookup, and the resolver is not asked
    // either.
    void noClipIsUnavailableWithoutReading()
    {
        test::UnreachableClipRepository clips;
        test::UnreachablePayloadRepository payloads;
        LocalClipOpenInService service(clips, payloads, *m_resolver, *m_files, m_store->log.logger());
        QCOMPARE(service.options(std::nullopt), OpenInOptionsViewState::unavailable());
        QCOMPARE(NoopClipOpenInService().options(ClipID::random()), OpenInOptionsViewState::unavailable());
        QVERIFY(m_resolver->asked.isEmpty());
    }

    void pruningRemovesOnlyOldRegularFiles()
    {
        // Pruning accepts a missing folder and does not create it.
        m_files->pruneExpiredFiles(Date::now());
        QVERIFY(!QFileInfo::exists(m_root));

        const double now = 1718000000;
        // The limit is strict: a file one second older than the cutoff goes, one exactly at the
        // cutoff stays.
        const double cutoff = now - OpenInTemporaryFileStore::defaultMaxAge;
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("/folder")));
        // Only the first entry is due to go. The others are too young, hidden, or inside a
        // subfolder.
        const QList<std::pair<QString, double>> entries{
            {QStringLiteral("old.txt"), cutoff - 1},
            {QStringLiteral("at-cutoff.txt"), cutoff},
            {QStringLiteral("new.txt"), now},
            {QStringLiteral(".hidden-old.txt"), cutoff - 1},
            {QStringLiteral("folder/old.txt"), cutoff - 1},
        };
        for (const auto& [name, time] : entries) {
            QFile file(m_root + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QVERIFY(touch(file.fileName(), time));
        }
        QVERIFY(QFile::link(m_root + QStringLiteral("/old.txt"), m_root + QStringLiteral("/link-to-old")));
        // The link is old enough to go by its own time; it stays because it is not a regular file.
        QVERIFY(touch(m_root + QStringLiteral("/link-to-old"), cutoff - 1));
        // Set after folder/old.txt was created, because adding an entry gives the folder a new
        // modification time.
        QVERIFY(touch(m_root + QStringLiteral("/folder"), cutoff - 1));

        m_files->pruneExpiredFiles(Date::fromSecondsSince1970(now));

        // The link's target is gone by now, and Qt lists a broken link only when System is among
        // the filters.
        QStringList left =
            QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        left.sort();
        QCOMPARE(left,
                 (QStringList{QStringLiteral(".hidden-old.txt"), QStringLiteral("at-cutoff.txt"),
                              QStringLiteral("folder"), QStringLiteral("link-to-old"), QStringLiteral("new.txt")}));
        QVERIFY(QFileInfo::exists(m_root + QStringLiteral("/folder/old.txt")));
    }
};

// QImage needs no GUI application, so the plain core application is enough.
QTEST_GUILESS_MAIN(TestClipOpenInService)
#include "TestClipOpenInService.moc"
