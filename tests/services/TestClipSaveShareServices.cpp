/*
 * Checks the save and share services over one set of clips, from missing and empty ones to files
 * and images. Rows name a Subject, which add turns into a clip in the store that init made for the
 * row. The function outcome then runs one of four operations and reduces its result to a string,
 * so that thrown errors and returned messages compare alike. Calls for items throw and log
 * nothing, while calls for options return the message and log an error. The remaining tests look
 * at the items themselves: names, texts, file lists and images.
 */
#include "support/ServiceFixture.h"

#include "model/FileListPayload.h"
#include "services/ClipSaveShareServices.h"
#include "services/ImageSource.h"
#include "support/EncodedImage.h"
#include "support/ErrorTesting.h"
#include "support/UnreachableRepositories.h"

#include <QImage>
#include <QRegularExpression>
#include <QTest>

using namespace tovarine;
using test::makeClip;

namespace {

// The two option calls carry a failure in their result and the two item calls throw it.
enum class Operation { SaveOptions, SaveItem, ShareOptions, ShareItems };
// A row holds this tag and not a clip id, because the data functions run before init has created
// the row's store.
enum class Subject {
    Missing,
    Trashed,
    WithoutPayload,
    Link,
    OneSpace,
    EmptyText,
    Code,
    Group,
    Unreadable,
    PastThePixelLimit,
    Files
};

// Size and format are parameters so that an image and its preview can be told apart.
QByteArray imageBytes(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    return test::encodedImage(image, format);
}

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Subject)

class TestClipSaveShareServices final : public QObject {
    Q_OBJECT

private:
    // Declared before the services built on it, so it is destroyed after them.
    std::unique_ptr<test::ServiceStoreFixture> m_store;
    std::unique_ptr<LocalClipSaveService> m_save;
    std::unique_ptr<LocalClipShareService> m_share;
    // The test creates nothing at these paths; the services take the list from the payload.
    const QList<QUrl> m_files{QUrl::fromLocalFile(QStringLiteral("/srv/a.pdf")),
                              QUrl::fromLocalFile(QStringLiteral("/srv/b.png"))};

    // A text of nullopt differs from an empty QString: images pass the first, EmptyText the
    // second.
    ClipID add(ClipKind kind, std::optional<QString> text, QByteArray data = {},
               std::optional<QByteArray> preview = std::nullopt, bool trashed = false)
    {
        return m_store->addWithPayload(kind, std::move(text), std::move(data), std::move(preview), trashed).id;
    }

    ClipID add(Subject subject)
    {
        switch (subject) {
        case Subject::Missing:
            // Nothing is stored, so no lookup can find this id.
            return ClipID::random();
        case Subject::Trashed:
            return add(ClipKind::Text, QStringLiteral("x"), {}, std::nullopt, true);
        case Subject::WithoutPayload:
            // Adds the clip alone, so that the clip is found and its payload is not.
            return m_store->addClip(ClipKind::Text);
        case Subject::Link:
            return add(ClipKind::Link, QStringLiteral("https://example.com"));
        case Subject::OneSpace:
            return add(ClipKind::Text, QStringLiteral(" "));
        case Subject::EmptyText:
            return add(ClipKind::Text, QString());
        case Subject::Code:
            return add(ClipKind::Code, QStringLiteral("func f() {}"));
        case Subject::Group:
            return add(ClipKind::Group, QStringLiteral("2 items"));
        case Subject::Unreadable:
            // Readable preview bytes do not make unreadable content savable.
            return add(ClipKind::Image, std::nullopt, "not an image", imageBytes(4, 4, "png"));
        case Subject::PastThePixelLimit:
            // A valid PNG of 24,000,201 pixels: more than capture admits, refused before the save is offered.
            return add(ClipKind::Image, std::nullopt, test::blackPng(4899, 4899, 8));
        case Subject::Files:
            return add(ClipKind::File, QStringLiteral("a.pdf, b.png"), FileListPayload(m_files).encodedData());
        }
        // Each subject has returned by now; the line only gives the function a value on all paths.
        return ClipID::random();
    }

    /// "no error", or the description of what the operation threw or carries as its message.
    QString outcome(Operation operation, const ClipID& id)
    {
        switch (operation) {
        // A message that is not set becomes "no error", the same text that failureOf gives when
        // nothing was thrown.
        case Operation::SaveOptions: {
            const auto options = m_save->options(id);
            return options.errorMessage.value_or(QStringLiteral("no error"));
        }
        case Operation::ShareOptions: {
            const auto options = m_share->options(id);
            return options.errorMessage.value_or(QStringLiteral("no error"));
        }
        case Operation::SaveItem:
            // The item is dropped here; what it holds is checked in textsAndFilesAsItems and
            // imagesFromTheirFullData.
            return test::failureOf([&] { m_save->saveItem(id); });
        case Operation::ShareItems:
            return test::failureOf([&] { m_share->shareItems(id); });
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        // Each row gets a new store and with it a new event log, on which the checks for an empty
        // log rely.
        m_store = std::make_unique<test::ServiceStoreFixture>();
        m_save = std::make_unique<LocalClipSaveService>(m_store->clips, m_store->payloads, m_store->log.logger());
        m_share = std::make_unique<LocalClipShareService>(m_store->clips, m_store->payloads, m_store->log.logger());
    }

    void lookupCodes_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<Subject>("subject");
        QTest::addColumn<QString>("error");
        // Four prefixes and three suffixes give twelve rows. For example, "save-options" and
        // "-deleted-clip" make the code "save-options-deleted-clip", expected from the save
        // options of a trashed clip.
        const std::pair<Operation, const char*> prefixes[] = {{Operation::SaveOptions, "save-options"},
                                                              {Operation::SaveItem, "save"},
                                                              {Operation::ShareOptions, "share-options"},
                                                              {Operation::ShareItems, "share"}};
        const std::pair<Subject, const char*> suffixes[] = {{Subject::Missing, "-missing-clip"},
                                                            {Subject::Trashed, "-deleted-clip"},
                                                            {Subject::WithoutPayload, "-missing-payload"}};
        for (const auto& [operation, prefix] : prefixes) {
            for (const auto& [subject, suffix] : suffixes) {
                const QByteArray code = QByteArray(prefix) + suffix;
                // newRow keeps its own copy of the tag, so the code may go out of scope with each
                // turn of the loop.
                QTest::newRow(code.constData()) << operation << subject << test::invalidState(code.constData());
            }
        }
    }

    void lookupCodes()
    {
        QFETCH(Operation, operation);
        QFETCH(Subject, subject);
        QFETCH(QString, error);
        QCOMPARE(outcome(operation, add(subject)), error);
    }

    void eachKind_data()
    {
        QTest::addColumn<Subject>("subject");
        QTest::addColumn<QString>("saveOptions");
        QTest::addColumn<QString>("saveItem");
        QTest::addColumn<QString>("shareOptions");
        QTest::addColumn<QString>("shareItems");
        const QString fine = QStringLiteral("no error");
        // The two share calls report the same refusal under different codes, so the columns for
        // options and items need a text each.
        const QString unsharable = test::invalidState("share-unsupported-kind");
        const QString unsharableOption = test::invalidState("share-options-unsupported-kind");

        QTest::newRow("link") << Subject::Link << fine << fine << unsharableOption << unsharable;
        // A single space counts as content in all four operations; only the empty string below is
        // refused.
        QTest::newRow("one space") << Subject::OneSpace << fine << fine << fine << fine;
        QTest::newRow("empty text") << Subject::EmptyText << test::invalidState("save-options-empty-text")
                                    << test::invalidState("save-empty-text")
                                    << test::invalidState("share-options-empty-text")
                                    << test::invalidState("share-empty-text");
        QTest::newRow("code") << Subject::Code << fine << fine << unsharableOption << unsharable;
        // Saving has a code of its own for groups, while sharing refuses them with the code it
        // uses for any unsupported kind.
        QTest::newRow("group") << Subject::Group << test::invalidState("save-options-unsupported-group")
                               << test::invalidState("save-unsupported-group") << unsharableOption << unsharable;
        QTest::newRow("unreadable image")
            << Subject::Unreadable << test::invalidState("save-options-undecodable-image")
            << test::invalidState("save-undecodable-image") << test::invalidState("share-options-undecodable-image")
            << test::invalidState("share-undecodable-image");
        QTest::newRow("image past the pixel limit")
            << Subject::PastThePixelLimit << test::invalidState("save-options-undecodable-image")
            << test::invalidState("save-undecodable-image") << test::invalidState("share-options-undecodable-image")
            << test::invalidState("share-undecodable-image");
        // A file list can be saved but not shared, just like links and code.
        QTest::newRow("files") << Subject::Files << fine << fine << unsharableOption << unsharable;
    }

    void eachKind()
    {
        QFETCH(Subject, subject);
        QFETCH(QString, saveOptions);
        QFETCH(QString, saveItem);
        QFETCH(QString, shareOptions);
        QFETCH(QString, shareItems);
        const ClipID id = add(subject);
        // Read without a check, because each subject in the rows above is stored; Missing would
        // not work here.
        const ClipKind kind = m_store->clips.find(id)->kind;

        // The item calls come first: they must leave the log empty, which could not be seen once
        // the option calls have logged.
        QCOMPARE(outcome(Operation::SaveItem, id), saveItem);
        QCOMPARE(outcome(Operation::ShareItems, id), shareItems);
        QVERIFY(m_store->log.events().isEmpty());

        const auto save = m_save->options(id);
        QCOMPARE(save.errorMessage.value_or(QStringLiteral("no error")), saveOptions);
        // The id is returned even when the options failed, so the caller can tell which clip the
        // message belongs to.
        QCOMPARE(save.clipID, std::optional(id));
        // Kind and message exclude each other: exactly one of them is set.
        QCOMPARE(save.kind, save.errorMessage ? std::nullopt : std::optional(kind));
        const auto share = m_share->options(id);
        QCOMPARE(share.errorMessage.value_or(QStringLiteral("no error")), shareOptions);
        QCOMPARE(share.kind, share.errorMessage ? std::nullopt : std::optional(kind));

        QStringList logged;
        for (const AppLogEvent& event : m_store->log.events()) {
            // Both services log under the Share category, saving included.
            QCOMPARE(event.category(), AppLogCategory::Share);
            QCOMPARE(event.level(), AppLogLevel::Error);
            logged << event.operation() + QLatin1Char(':') + event.message();
        }
        // One event is due for each option call that failed, save before share. The empty text
        // gives two, code gives the share event alone, and one space gives none.
        QStringList expected;
        if (save.errorMessage)
            expected << QStringLiteral("save-options:Resolving save options failed");
        if (share.errorMessage)
            expected << QStringLiteral("share-options:Resolving share options failed");
        QCOMPARE(logged, expected);
    }

    void textsAndFilesAsItems()
    {
        const ClipID space = add(Subject::OneSpace);
        const QString base = QStringLiteral("tovarine-text-") + space.text().left(8).toLower();
        // Checks the test's own expectation: the name must hold eight hexadecimal digits, without
        // a brace or dash from the id's text.
        QVERIFY(QRegularExpression(QStringLiteral("^tovarine-text-[0-9a-f]{8}$")).match(base).hasMatch());
        // The single space is saved as it is, not trimmed. The name carries the extension with a
        // dot, the separate field without it.
        QCOMPARE(m_save->saveItem(space), ClipSaveItem(ClipSaveDataItem{" ", base + QStringLiteral(".txt"), "txt"}));
        QCOMPARE(m_share->shareItems(space), QList<ClipShareItem>{ClipShareText{QStringLiteral(" ")}});

        const ClipID link = add(Subject::Link);
        QCOMPARE(std::get<ClipSaveDataItem>(m_save->saveItem(link)).defaultFilename,
                 QStringLiteral("tovarine-link-") + link.text().left(8).toLower() + QStringLiteral(".txt"));

        const ClipID files = add(Subject::Files);
        // For a file list the service passes the URLs on, and the suggested name has no extension.
        QCOMPARE(m_save->saveItem(files), ClipSaveItem(ClipSaveFileItem{m_files, QStringLiteral("tovarine-file-") +
                                                                                     files.text().left(8).toLower()}));
    }

    void imagesFromTheirFullData_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("PNG") << QByteArray("png");
        QTest::newRow("JPEG") << QByteArray("jpeg");
        QTest::newRow("TIFF") << QByteArray("tiff");
    }

    void imagesFromTheirFullData()
    {
        QFETCH(QByteArray, format);
        const QByteArray full = imageBytes(40, 30, format.constData());
        // The data is 40 by 30 pixels and the preview 8 by 6, so the size of the result shows
        // which one was used.
        const ClipID id = add(ClipKind::Image, std::nullopt, full, imageBytes(8, 6, "jpeg"));

        QCOMPARE(m_save->options(id).kind, std::optional(ClipKind::Image));
        QCOMPARE(m_share->options(id).kind, std::optional(ClipKind::Image));
        // Sharing hands over the stored bytes unchanged, whatever their format.
        QCOMPARE(m_share->shareItems(id), QList<ClipShareItem>{ClipShareImageData{full}});

        const auto item = std::get<ClipSaveDataItem>(m_save->saveItem(id));
        // Saving gives a PNG for all three formats, so a JPEG or TIFF has to be converted on the
        // way.
        QCOMPARE(item.fileExtension, QStringLiteral("png"));
        QCOMPARE(item.defaultFilename, QStringLiteral("tovarine-image-") + id.text().left(8).toLower() + ".png");
        // The extension alone would not prove a conversion, so the saved bytes are opened again
        // and checked for format and full size.
        const ImageSource saved(item.data);
        QCOMPARE(saved.format(), QByteArray("png"));
        QCOMPARE(saved.reader()->size(), QSize(40, 30));
    }

    // An absent id has to be answered before any lookup, and it is no error: the log stays empty.
    void withoutClipNothingIsRead()
    {
        test::UnreachableClipRepository clips;
        test::UnreachablePayloadRepository payloads;
        QCOMPARE(LocalClipSaveService(clips, payloads, m_store->log.logger()).options(std::nullopt),
                 ClipSaveOptionsViewState::unavailable());
        QCOMPARE(LocalClipShareService(clips, payloads, m_store->log.logger()).options(std::nullopt),
                 ClipShareOptionsViewState::unavailable());
        QVERIFY(m_store->log.events().isEmpty());

        // The clip is stored and can be saved, so the answers below come from the no-op services
        // and not from a missing clip.
        const ClipID id = add(Subject::OneSpace);
        QCOMPARE(NoopClipSaveService().options(id), ClipSaveOptionsViewState::unavailable());
        // The two no-op services differ: saving throws, whereas sharing returns an empty list.
        QCOMPARE(test::failureOf([&] { NoopClipSaveService().saveItem(id); }), test::invalidState("save-unavailable"));
        QCOMPARE(NoopClipShareService().options(id), ClipShareOptionsViewState::unavailable());
        QVERIFY(NoopClipShareService().shareItems(id).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestClipSaveShareServices)
#include "TestClipSaveShareServices.moc"
