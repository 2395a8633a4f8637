/*
 * Tests the values that describe where a clip's payload is stored: in the database or in an
 * external file, with an optional preview stored separately. The first slot fixes the text form of
 * the storage kinds, and the second checks which differences make two descriptions unequal.
 */
#include "model/PayloadStorageDescriptor.h"

#include <QTest>

using namespace tovarine;

class TestPayloadStorageDescriptor final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storageKindsHaveExactRawValues()
    {
        QCOMPARE(rawValue(ClipPayloadStorageKind::DatabaseBlob), QStringLiteral("database_blob"));
        QCOMPARE(rawValue(ClipPayloadStorageKind::ExternalFile), QStringLiteral("external_file"));
        // Each listed kind must come back from its own text, so two kinds cannot share one.
        for (const ClipPayloadStorageKind kind : allClipPayloadStorageKinds())
            QVERIFY(clipPayloadStorageKindFromRawValue(rawValue(kind)) == kind);
        // Parsing is exact: case, separator and spaces all matter, and empty text gives no kind.
        for (const char* text : {"Database_blob", "external-file", "externalFile", " database_blob", ""})
            QVERIFY(!clipPayloadStorageKindFromRawValue(QString::fromLatin1(text)));
    }

    void sizesAndEquality()
    {
        const auto blob = ClipPayloadStorage::databaseBlob();
        QCOMPARE(blob.kind(), ClipPayloadStorageKind::DatabaseBlob);
        QVERIFY(!blob.byteSize());
        QVERIFY(!blob.externalReference());
        // An unknown size is not the same as a size of zero.
        QVERIFY(!(blob == ClipPayloadStorage::databaseBlob(0)));

        const auto file = ClipPayloadStorage::externalFile({QStringLiteral("Payloads/ab/x/payload.bin"), 0});
        QCOMPARE(file.kind(), ClipPayloadStorageKind::ExternalFile);
        QCOMPARE(file.byteSize(), std::optional<qint64>(0));
        QVERIFY(!(file == ClipPayloadStorage::externalFile({QStringLiteral("Payloads/ab/x/payload.bin"), 1})));
        QVERIFY(!(file == ClipPayloadStorage::databaseBlob(0)));

        const ClipID id = ClipID::random();
        const ClipPayloadStorageDescriptor withoutPreview{id, ClipKind::Image, file, std::nullopt, false};
        // Copying keeps the id and all other fields equal, so only the preview can make the
        // difference.
        ClipPayloadStorageDescriptor withPreview = withoutPreview;
        withPreview.preview = ClipPayloadStorage::databaseBlob();
        QVERIFY(!(withoutPreview == withPreview));
        QVERIFY(withoutPreview == (ClipPayloadStorageDescriptor{id, ClipKind::Image, file, std::nullopt, false}));
    }
};

QTEST_GUILESS_MAIN(TestPayloadStorageDescriptor)
#include "TestPayloadStorageDescriptor.moc"
