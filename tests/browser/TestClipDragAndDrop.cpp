/*
 * Checks what a clip drag offers, how dropped bytes are turned back into an ID, and that a drop
 * with no drag source in this process is refused. The events are built by hand, so no pointer or
 * window is needed.
 */
#include "browser/ClipDragAndDrop.h"

#include <QDropEvent>
#include <QTest>

using namespace tovarine;

class TestClipDragAndDrop final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dragCarriesOnlyTheUpperCaseID()
    {
        // Given in lower case, so the upper-case bytes expected below show the conversion.
        const ClipID id = *ClipID::fromText(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
        std::unique_ptr<QMimeData> content(makeDragItemProvider(id));
        auto* clip = qobject_cast<ClipDragMimeData*>(content.get());
        QVERIFY(clip);
        QCOMPARE(clip->clipIDBytes(), QByteArray("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
        QCOMPARE(clip->clipIDBytes().size(), 36);
        // Asking twice must give the same bytes; reading does not use them up.
        QCOMPARE(clip->clipIDBytes(), clip->clipIDBytes());
        QCOMPARE(content->formats(), QStringList{QStringLiteral("com.hollbeck.tovarine.clip-id")});
        QCOMPARE(clipDropContentTypes(), content->formats());
        QVERIFY(content->hasFormat(clipIDContentType()));
        QVERIFY(!content->hasText());
        QVERIFY(!content->hasUrls());
        // What other X clients are served from.
        QCOMPARE(content->data(clipIDContentType()), QByteArray());
        QCOMPARE(content->data(QStringLiteral("text/plain")), QByteArray());
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected");
        const QString id = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
        QTest::newRow("upper case") << id.toUtf8() << id;
        QTest::newRow("lower case") << id.toLower().toUtf8() << id;
        QTest::newRow("braces") << (QLatin1Char('{') + id + QLatin1Char('}')).toUtf8() << QString();
        QTest::newRow("35 characters") << id.left(35).toUtf8() << QString();
        QTest::newRow("37 characters") << (id + QLatin1Char('0')).toUtf8() << QString();
        QTest::newRow("trailing line break") << (id + QLatin1Char('\n')).toUtf8() << QString();
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") + id.toUtf8() << QString();
        // Two stray bytes and 34 characters make 36 bytes, so the length alone does not refuse
        // this row.
        QTest::newRow("not UTF-8") << QByteArray("\xFF\xFE") + id.left(34).toUtf8() << QString();
        // C0 B0 is a two-byte form of "0", which a lenient decoder would accept as the 36th
        // character.
        QTest::newRow("overlong encoding") << id.left(35).toUtf8() + QByteArray("\xC0\xB0") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void decoding()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, expected);
        const std::optional<ClipID> decoded = decodeDroppedClipID(data);
        // A refused input becomes an empty string, which is what the refusing rows expect.
        QCOMPARE(decoded ? decoded->text() : QString(), expected);
    }

    void dropWithoutADragOfThisProcessIsRefused()
    {
        // A drop event made here has no drag source, as one from another client.
        ClipDragMimeData content(ClipID::random());
        QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &content, Qt::LeftButton, Qt::NoModifier);
        QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &content, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(!isClipDrag(enter));
        QObject target;
        int actions = 0;
        QVERIFY(!loadDroppedClipID(drop, &target, [&](const ClipID&) { ++actions; }));
        // Gives an action queued by mistake its turn before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(actions, 0);
    }
};

QTEST_MAIN(TestClipDragAndDrop)
#include "TestClipDragAndDrop.moc"
