#include "support/ServiceFixture.h"

#include "model/ClipTextLimits.h"
#include "presentation/ClipPreviewViewState.h"
#include "preview/PreviewBodies.h"
#include "services/LocalClipCombineService.h"
#include "services/LocalClipPreviewService.h"
#include "services/PreviewContentCache.h"
#include "services/PreviewTextFormatter.h"
#include "storage/repositories/SQLiteGroupedClipRepository.h"
#include "support/RecordingPasteDispatcher.h"
#include "support/RecordingPasteboardWriter.h"

#include <QLabel>
#include <QTest>

using namespace tovarine;

namespace {

/// The longest title a group or an item keeps: the title's code units and "...".
constexpr qsizetype kTitleBound = ClipTextLimits::titleCodeUnits + 3;

} // namespace

// A group made, stored and shown as the studio does: through the encrypted store,
// the combine and preview services and the group preview.
class TestGroupPreviewOverStore final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    /// One letter of thousands of marks counts as one character: cut by characters
    /// alone it would be stored whole and laid out whole at every show.
    void aGroupOfALongCharacterIsStoredAndShownBounded()
    {
        test::ServiceStoreFixture store;
        SQLiteGroupedClipRepository groups(*store.database, store.encryptor, store.files,
                                           ExternalPayloadStoragePolicy());
        test::RecordingPasteboardWriter writer;
        test::RecordingPasteDispatcher dispatcher;
        LocalClipCombineService combine(store.clips, store.payloads, &groups, store.search, store.assignments,
                                        store.transactions, writer, dispatcher, store.publisher,
                                        RetentionPolicy{500, true}, nullptr, 0, 0);

        const QString marked = QStringLiteral("grp") + QString(5000, QChar(0x0301));
        const ClipID first = store.addWithPayload(ClipKind::Text, marked).id;
        const ClipID second = store.addWithPayload(ClipKind::Text, QStringLiteral("second")).id;
        const ClipMetadata created = combine.createCombinedTextClip({first, second});

        const std::optional<ClipMetadata> group = store.clips.find(created.id);
        QVERIFY(group);
        QVERIFY2(group->title.size() <= kTitleBound, qPrintable(QString::number(group->title.size())));
        QVERIFY(group->title.startsWith(QStringLiteral("grp")));
        const QList<GroupedClipItem> items = groups.items(created.id);
        QCOMPARE(items.size(), 2);
        QVERIFY(items[0].displayTitle);
        QVERIFY2(items[0].displayTitle->size() <= kTitleBound,
                 qPrintable(QString::number(items[0].displayTitle->size())));
        QVERIFY(items[0].displayTitle->startsWith(QStringLiteral("grp")));
        QVERIFY(items[0].displayTitle->endsWith(QStringLiteral("...")));

        PreviewContentCache cache;
        LocalClipPreviewService previews(store.clips, store.payloads, &groups, cache);
        const ClipPreviewContent content = previews.hydratedPreview(created.id).result();
        const auto* preview = content.as<ClipPreviewContent::Group>();
        QVERIFY(preview);
        QCOMPARE(preview->items.size(), 2);

        // What the labels lay out: the letter keeps as many marks as any shown character.
        GroupPreview shown(preview->items);
        const QList<GroupPreviewItemRow*> rows = shown.rows();
        QCOMPARE(rows.size(), 2);
        const QString shownCharacter =
            QStringLiteral("p") + QString(PreviewTextFormatter::shownCharacterCodeUnits - 1, QChar(0x0301));
        QCOMPARE(rows[0]->titleLabel()->text(), QStringLiteral("gr") + shownCharacter + QStringLiteral("..."));
        QVERIFY(rows[0]->textLabel());
        QVERIFY(rows[0]->textLabel()->text().startsWith(QStringLiteral("gr") + shownCharacter));
        QVERIFY2(rows[0]->textLabel()->text().size() <= 2 + PreviewTextFormatter::shownCharacterCodeUnits +
                                                            ClipPreviewViewState::truncationNotice().size(),
                 qPrintable(QString::number(rows[0]->textLabel()->text().size())));
        QCOMPARE(rows[1]->titleLabel()->text(), QStringLiteral("second"));
    }

    /// A title is the clip's own text, never markup.
    void anItemTitleIsShownAsWritten()
    {
        const QString title = QStringLiteral("<b>bold</b> &amp; <img src=\"x.png\">");
        GroupPreview shown({GroupedClipPreviewItem{GroupedClipItemID::random(), 0, ClipKind::Text, title, std::nullopt,
                                                   std::nullopt, false}});
        const QLabel* label = shown.rows().value(0)->titleLabel();
        QCOMPARE(label->text(), title);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
};

QTEST_MAIN(TestGroupPreviewOverStore)
#include "TestGroupPreviewOverStore.moc"
