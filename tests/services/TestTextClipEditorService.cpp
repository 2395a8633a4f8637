/*
 * Checks the editor service that turns a stored text clip into an editable draft and sends edited
 * text to the clipboard and then to capture. Each test gets a new store, a recording pasteboard
 * writer and a recording capture service, all handed to the editor under test. Drafts are checked
 * for what they refuse and for when they count as changed. Copies are checked for the guessed
 * kind, the candidate's fields and the order of write before capture.
 */
#include "support/ServiceFixture.h"

#include "services/ClipboardCaptureService.h"
#include "services/TextClipEditorService.h"
#include "support/ErrorTesting.h"
#include "support/RecordingPasteboardWriter.h"

#include <QTest>

using namespace tovarine;
using test::makeClip;

namespace {

/// Records each candidate and answers with `result`; the writer's calls it saw first are counted.
class RecordingCaptureService final : public ClipboardCaptureServicing {
public:
    explicit RecordingCaptureService(const test::RecordingPasteboardWriter& writer)
        : m_writer(writer)
    {
    }

    std::optional<ClipMetadata> capture(const ClipboardCandidate& candidate) override
    {
        candidates.append(candidate);
        // Taken at the moment of capture, so a value of 1 proves that the text had already been
        // written to the clipboard.
        writesBeforeCapture = m_writer.calls().size();
        return result;
    }

    QList<ClipboardCandidate> candidates;
    // Starts at -1 so that "not captured yet" differs from a capture that came before any write,
    // which would give 0.
    qsizetype writesBeforeCapture = -1;
    std::optional<ClipMetadata> result;

private:
    // Kept as a reference, so the writer has to outlive this object while captures are made.
    const test::RecordingPasteboardWriter& m_writer;
};

} // namespace

Q_DECLARE_METATYPE(tovarine::ClipKind)

class TestTextClipEditorService final : public QObject {
    Q_OBJECT

private:
    // The members stand in the order init() builds them. They are destroyed in reverse, so the
    // editor goes before the objects it was given.
    std::unique_ptr<test::ServiceStoreFixture> m_store;
    std::unique_ptr<test::RecordingPasteboardWriter> m_writer;
    std::unique_ptr<RecordingCaptureService> m_capture;
    std::unique_ptr<LocalTextClipEditorService> m_editor;
    const SourceApplication m_self{QStringLiteral("com.hollbeck.tovarine"), QStringLiteral("Tovarine")};

    ClipMetadata add(ClipKind kind, std::optional<QString> text, const QByteArray& data, bool trashed = false)
    {
        ClipMetadata clip = m_store->addWithPayload(kind, std::move(text), data, std::nullopt, trashed);
        // Set only on the returned copy, after the clip was stored. A draft that shows this name
        // has therefore taken it from the clip passed in.
        clip.sourceApplication =
            SourceApplication{QStringLiteral("org.example.Notes.desktop"), QStringLiteral("Notes")};
        return clip;
    }

private Q_SLOTS:
    // Runs before each test and each data row, so call counts and candidates start from nothing.
    void init()
    {
        m_store = std::make_unique<test::ServiceStoreFixture>();
        m_writer = std::make_unique<test::RecordingPasteboardWriter>();
        m_capture = std::make_unique<RecordingCaptureService>(*m_writer);
        m_editor = std::make_unique<LocalTextClipEditorService>(m_store->payloads, *m_writer, m_capture.get(), m_self);
    }

    void refusedDrafts_data()
    {
        QTest::addColumn<ClipKind>("kind");
        QTest::addColumn<bool>("trashed");
        QTest::addColumn<bool>("withPayload");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("error");
        const QString unsupported = test::invalidState("edit-text-unsupported-kind");
        QTest::newRow("image") << ClipKind::Image << false << true << QByteArray("png") << unsupported;
        QTest::newRow("file") << ClipKind::File << false << true << QByteArray("{}") << unsupported;
        QTest::newRow("group") << ClipKind::Group << false << true << QByteArray("2 items") << unsupported;
        // Text is an editable kind, but a trashed clip is refused with the same error as an
        // unsupported kind.
        QTest::newRow("trashed text") << ClipKind::Text << true << true << QByteArray("x") << unsupported;
        QTest::newRow("no payload") << ClipKind::Text << false << false << QByteArray()
                                    << test::invalidState("edit-text-missing-payload");
        // These two bytes cannot occur in UTF-8. The clip has no plain text either, so there is
        // nothing to fall back on.
        QTest::newRow("invalid UTF-8") << ClipKind::Code << false << true << QByteArray("\xff\xfe")
                                       << test::invalidState("edit-text-missing-text");
    }

    void refusedDrafts()
    {
        QFETCH(ClipKind, kind);
        QFETCH(bool, trashed);
        QFETCH(bool, withPayload);
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        ClipMetadata clip = makeClip(1718000000, kind);
        if (withPayload) {
            // The plain text is left out, so the data bytes are the only source of text for the
            // draft.
            clip = add(kind, std::nullopt, data, trashed);
        } else {
            // Only the metadata is stored here, so looking up the payload finds nothing.
            m_store->clips.insert(clip);
        }
        QCOMPARE(test::failureOf([&] { m_editor->draft(clip); }), error);
    }

    void draftsOfTextClips()
    {
        const ClipMetadata link = add(ClipKind::Link, QStringLiteral("https://example.com"), "https://example.com");
        TextClipEditorDraftViewState draft = m_editor->draft(link);
        QCOMPARE(draft.id(), link.id);
        QCOMPARE(draft.sourceName(), std::optional(QStringLiteral("Notes")));
        QCOMPARE(draft.contentKind(), ClipKind::Link);
        QCOMPARE(draft.originalText(), QStringLiteral("https://example.com"));
        QCOMPARE(draft.draftText(), draft.originalText());
        QCOMPARE(draft.casingActions(), allTextCasingActions());

        QVERIFY(!draft.isDirty());
        draft.setDraftText(QStringLiteral("changed"));
        QVERIFY(draft.isDirty());
        // The draft is compared with the original text, not marked by the act of editing, so
        // typing the old text back makes it unchanged again.
        draft.setDraftText(QStringLiteral("https://example.com"));
        QVERIFY(!draft.isDirty());
        QCOMPARE(draft, m_editor->draft(link));

        // Empty text is present text: it gives an empty draft, unlike the missing text that is
        // refused.
        const ClipMetadata empty = add(ClipKind::Text, QString(), {});
        QCOMPARE(m_editor->draft(empty).originalText(), QString());
        // With no plain text the bytes are decoded as UTF-8: c3 a9 is the single letter é.
        const ClipMetadata bytesOnly = add(ClipKind::Code, std::nullopt, "caf\xc3\xa9");
        TextClipEditorDraftViewState decoded = m_editor->draft(bytesOnly);
        QCOMPARE(decoded.originalText(), QStringLiteral("café"));
        // An "e" followed by a combining accent is canonically equal to é. The draft stays
        // unchanged although the code points differ.
        decoded.setDraftText(QStringLiteral("cafe\u0301"));
        QVERIFY(!decoded.isDirty());
    }

    void copiesGoToTheClipboardAndToCapture_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ClipKind>("kind");
        QTest::newRow("URL with a scheme") << "https://example.com/a" << ClipKind::Link;
        // One space is enough to make the address plain text, although it begins with a scheme.
        QTest::newRow("URL with a space") << "https://example.com/a b" << ClipKind::Text;
        // The next three rows each hold one sign of code: an opening brace, the word "func" and
        // the word "const".
        QTest::newRow("brace") << "if (x) {" << ClipKind::Code;
        QTest::newRow("func") << "func run()" << ClipKind::Code;
        QTest::newRow("const") << "const x" << ClipKind::Code;
        QTest::newRow("prose") << "Hello there." << ClipKind::Text;
    }

    void copiesGoToTheClipboardAndToCapture()
    {
        QFETCH(QString, text);
        QFETCH(ClipKind, kind);
        // A prepared clip lets the test see that the copy returns capture's own answer.
        m_capture->result = makeClip(1718000001, kind);
        const Date before = Date::now();

        QCOMPARE(m_editor->copyDraftText(text), m_capture->result);

        QCOMPARE(m_writer->calls().size(), 1);
        QCOMPARE(m_writer->calls()[0].operation, test::PasteboardWriteCall::Operation::WriteTransientText);
        QCOMPARE(m_writer->calls()[0].text, text);
        // The write has to come first: 0 here would mean that capture ran before the clipboard was
        // set.
        QCOMPARE(m_capture->writesBeforeCapture, 1);
        QCOMPARE(m_capture->candidates.size(), 1);
        const ClipboardCandidate& candidate = m_capture->candidates[0];
        QCOMPARE(candidate.kind, kind);
        QCOMPARE(candidate.data, text.toUtf8());
        QCOMPARE(candidate.plainText, std::optional(text));
        QCOMPARE(candidate.previewData, std::nullopt);
        QCOMPARE(candidate.sourceApplication, std::optional(m_self));
        // The time is taken during the call, so it must lie between the reading before it and one
        // made now.
        QVERIFY(candidate.capturedAt >= before && candidate.capturedAt <= Date::now());
        QCOMPARE(candidate.imageMetadata, std::nullopt);
    }

    void copiesWithoutCaptureOrClipboard()
    {
        // Without a capture service the text still reaches the clipboard, but there is no clip to
        // return.
        LocalTextClipEditorService uncaptured(m_store->payloads, *m_writer, nullptr, m_self);
        QCOMPARE(uncaptured.copyDraftText(QStringLiteral("edited")), std::nullopt);
        QCOMPARE(m_writer->calls().size(), 1);

        // A failed write passes its error on to the caller and ends the copy before capture, so no
        // candidate is recorded.
        m_writer->setFailure(std::make_exception_ptr(PrivacySafeError::platformFailed(QStringLiteral("write-text"))));
        QCOMPARE(test::failureOf([&] { m_editor->copyDraftText(QStringLiteral("edited")); }),
                 test::platformFailed("write-text"));
        QVERIFY(m_capture->candidates.isEmpty());

        QCOMPARE(LocalTextClipEditorService::ownSourceApplication(), m_self);
        NoopTextClipEditorService noop;
        QCOMPARE(test::failureOf([&] { noop.draft(makeClip(1, ClipKind::Text)); }),
                 test::invalidState("edit-text-unavailable"));
        QCOMPARE(noop.copyDraftText(QStringLiteral("x")), std::nullopt);
    }
};

// The moc output has to follow the class it describes, since the class has no header of its own.
QTEST_GUILESS_MAIN(TestTextClipEditorService)
#include "TestTextClipEditorService.moc"
