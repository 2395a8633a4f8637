/*
 * Limits how much of a long clip is read when only its open-in, save or share options are wanted.
 * CountingPayloads stands between the services and the store's repository and adds up the bytes of
 * content it hands out; the test calls the three services in turn and resets the count after each.
 * RecordingResolver then shows that the open-in options still ask about the right file or URL.
 */
#include "support/ServiceFixture.h"

#include "model/ClipboardCandidate.h"
#include "platform/ClipboardMonitor.h"
#include "platform/OpenInApplicationResolving.h"
#include "services/ClipOpenInService.h"
#include "services/ClipSaveShareServices.h"
#include "services/OpenInTemporaryFileStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <utility>

using namespace tovarine;

namespace {

/// The store's payloads, with every byte of content handed out counted.
class CountingPayloads final : public PayloadRepository {
public:
    explicit CountingPayloads(PayloadRepository& inner)
        : m_inner(inner)
    {
    }

    void put(const ClipPayload& payload) override { m_inner.put(payload); }
    // A loaded payload counts in full: its data, its text as UTF-8 and its preview. A missing one
    // adds nothing.
    std::optional<ClipPayload> payload(const ClipID& clipID) override
    {
        std::optional<ClipPayload> opened = m_inner.payload(clipID);
        if (opened) {
            bytesRead += opened->data.size() + opened->plainText.value_or(QString()).toUtf8().size() +
                         opened->previewData.value_or(QByteArray()).size();
        }
        return opened;
    }
    // Adds nothing to the count, so a service may consult the descriptor freely within the limit.
    std::optional<ClipPayloadStorageDescriptor> storageDescriptor(const ClipID& clipID) override
    {
        return m_inner.storageDescriptor(clipID);
    }
    // Counts the text returned, not what the inner repository may have read to produce it.
    std::optional<PlainTextPrefix> plainTextPrefix(const ClipID& clipID, qsizetype characters) override
    {
        std::optional<PlainTextPrefix> text = m_inner.plainTextPrefix(clipID, characters);
        if (text)
            bytesRead += text->text.value_or(QString()).toUtf8().size();
        return text;
    }
    void removePayload(const ClipID& clipID) override { m_inner.removePayload(clipID); }
    void removePayloadsForDeletedClips() override { m_inner.removePayloadsForDeletedClips(); }

    qint64 bytesRead = 0;

private:
    PayloadRepository& m_inner;
};

/// Offers one application for anything and records what it was asked about.
class RecordingResolver final : public OpenInApplicationResolving {
public:
    // The answer is the same for any target, so a difference between rows cannot come from here.
    OpenInResolvedApplications applications(const OpenInTarget& target) override
    {
        asked.append(target);
        return {OpenInApplicationViewState{QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), std::nullopt,
                                           std::nullopt},
                {},
                true};
    }
    void open(const OpenInTarget&, const std::optional<OpenInApplicationViewState>&) override {}
    void openWithApplicationPicker(const OpenInTarget&) override {}

    QList<OpenInTarget> asked;
};

} // namespace

class TestClipOptionReads final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aLongTextsOptionsReadNoMoreThanItsPreview_data()
    {
        QTest::addColumn<ClipKind>("kind");
        QTest::addColumn<QString>("text");
        // Whether the kind can be shared at all; of the three rows only plain text can.
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QString>("urlScheme");
        // The text and link rows are exactly this many ASCII characters long, and so as many
        // bytes. The code row repeats four characters limit / 4 times, so it is at most three
        // short of that.
        const qsizetype limit = ClipboardMonitor::maximumTextBytes;
        QTest::newRow("text") << ClipKind::Text << QString(limit, QLatin1Char('x')) << true << QString();
        QTest::newRow("code") << ClipKind::Code << QStringLiteral("f();").repeated(limit / 4) << false << QString();
        const QString address = QStringLiteral("https://example.com/?q=");
        QTest::newRow("link") << ClipKind::Link << address + QString(limit - address.size(), QLatin1Char('q')) << false
                              << QStringLiteral("https");
    }

    void aLongTextsOptionsReadNoMoreThanItsPreview()
    {
        QFETCH(ClipKind, kind);
        QFETCH(QString, text);
        QFETCH(bool, shared);
        QFETCH(QString, urlScheme);
        test::ServiceStoreFixture store;
        const ClipID id = store.addWithPayload(kind, text).id;
        // Wraps the repository after the clip was added; the services get this object and not the
        // store's own.
        CountingPayloads payloads(store.payloads);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        OpenInTemporaryFileStore files(folder.path());
        RecordingResolver resolver;
        LocalClipOpenInService openIn(store.clips, payloads, resolver, files, store.log.logger());
        LocalClipSaveService save(store.clips, payloads, store.log.logger());
        LocalClipShareService share(store.clips, payloads, store.log.logger());

        // Each load reads no more of the text than its preview shows.
        const qint64 preview = text.left(PreviewPerformanceLimits::initialTextPreviewCharacters).toUtf8().size();
        QVERIFY(openIn.options(id).isEnabled());
        // std::exchange returns the count and sets it to zero in one step, so each service is
        // measured alone and not on top of the one before.
        QVERIFY2(std::exchange(payloads.bytesRead, 0) <= preview, "open-in");
        QCOMPARE(save.options(id).kind, std::optional<ClipKind>(kind));
        QVERIFY2(std::exchange(payloads.bytesRead, 0) <= preview, "save");
        // Code and links offer no sharing, yet finding that out has to keep to the same limit.
        QCOMPARE(share.options(id).kind.has_value(), shared);
        QVERIFY2(std::exchange(payloads.bytesRead, 0) <= preview, "share");
        // The options were asked about what opening writes or hands over.
        QCOMPARE(resolver.asked.size(), 1);
        const QList<QUrl> urls = resolver.asked.constFirst().urls();
        QCOMPARE(urls.size(), 1);
        // Rows without a scheme expect a temporary file named after the clip's id and kind, such
        // as "-text.txt". For the link the scheme alone is compared, not the long address.
        if (urlScheme.isEmpty())
            QCOMPARE(urls.constFirst(),
                     QUrl::fromLocalFile(folder.path() + QLatin1Char('/') + id.text() + QLatin1Char('-') +
                                         rawValue(kind) + QStringLiteral(".txt")));
        else
            QCOMPARE(urls.constFirst().scheme(), urlScheme);
    }
};

QTEST_GUILESS_MAIN(TestClipOptionReads)
#include "TestClipOptionReads.moc"
