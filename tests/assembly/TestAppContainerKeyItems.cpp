#include "support/ContainerFixture.h"

#include "model/ProtectedStore.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "support/ClipFixture.h"
#include "support/EncodedImage.h"

#include <QImage>
#include <QTest>

using namespace tovarine;

namespace {

/// A text clip kept in its row and an image clip kept in a payload file.
struct StoredClips {
    ClipID text;
    ClipID image;
    QByteArray textData;
    QByteArray imageData;
};

QString accountOf(const char* account, const QUuid& storeID)
{
    return storeKeyAccount(QString::fromLatin1(account), storeID);
}

} // namespace

// Two data folders (each its own XDG_DATA_HOME) over the one key store of the session:
// each store's keys are its own, and keys written when every store shared one item stay
// with the store they open.
class TestAppContainerKeyItems final : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ContainerHome> m_first;
    std::unique_ptr<test::ContainerHome> m_second;
    test::RecordingLog m_log;

    // The production store of `home`; none, with the reason in `error`, when it does not open.
    std::unique_ptr<AppContainer> open(const test::ContainerHome& home, QString* error)
    {
        home.use();
        try {
            return std::make_unique<AppContainer>(std::nullopt, m_log.logger());
        } catch (const Error& thrown) {
            *error = thrown.typeName() + QStringLiteral(": ") + thrown.description();
        }
        return nullptr;
    }

    static QUuid storeIDOf(AppContainer& built) { return *built.protectedStoreBootstrapResult().status.storeID(); }

    static StoredClips addClips(AppContainer& built, const QString& text, Qt::GlobalColor color)
    {
        const ClipMetadata textClip = test::makeClip(1718000000, ClipKind::Text);
        const QByteArray textData = text.toUtf8();
        built.clipRepository().insert(textClip);
        built.payloadRepository().put({textClip.id, ClipKind::Text, textData, text, std::nullopt});

        const ClipMetadata imageClip = test::makeClip(1718000001, ClipKind::Image);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(color);
        const QByteArray imageData = test::encodedImage(image);
        built.clipRepository().insert(imageClip);
        built.payloadRepository().put({imageClip.id, ClipKind::Image, imageData, std::nullopt, std::nullopt});
        return {textClip.id, imageClip.id, textData, imageData};
    }

    // Both clips open to what was stored; false with the reason otherwise.
    static bool opens(AppContainer& built, const StoredClips& clips, QString* error)
    {
        try {
            const auto text = built.payloadRepository().payload(clips.text);
            const auto image = built.payloadRepository().payload(clips.image);
            if (text && text->data == clips.textData && image && image->data == clips.imageData)
                return true;
            *error = QStringLiteral("a payload differs");
        } catch (const Error& thrown) {
            *error = thrown.description();
        }
        return false;
    }

    // Every start of `home` opens its store and reads its clips.
    void expectOpens(const test::ContainerHome& home, const QUuid& storeID, const StoredClips& clips)
    {
        QString error;
        const auto built = open(home, &error);
        QVERIFY2(built, qPrintable(error));
        QCOMPARE(storeIDOf(*built), storeID);
        QVERIFY2(opens(*built, clips, &error), qPrintable(error));
    }

    // What a version that kept one item of each key for every store left: the keys under
    // the accounts alone, and no item named by the store.
    static void keepTheOldWay(const QUuid& storeID)
    {
        const auto keychain = test::ContainerHome::keychain();
        const QString service = QString::fromLatin1(keyStoreService);
        for (const char* account : {protectedStoreKeyAccount, payloadKeyAccount}) {
            const QByteArray key = test::ContainerHome::keyItem(accountOf(account, storeID));
            QVERIFY(key.size() == 32);
            QString error;
            QCOMPARE(keychain->add(service, QString::fromLatin1(account), key, &error),
                     hostkit::KeyStoreStatus::Success);
            QCOMPARE(keychain->remove(service, accountOf(account, storeID), &error), hostkit::KeyStoreStatus::Success);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_first = std::make_unique<test::ContainerHome>();
        m_second = std::make_unique<test::ContainerHome>();
    }

    void init()
    {
        for (const auto* home : {m_first.get(), m_second.get()}) {
            home->use();
            home->reset();
        }
        m_log.clear();
    }

    void cleanupTestCase()
    {
        m_first.reset();
        m_second.reset();
    }

    void eachDataFolderOpensItsOwnHistory()
    {
        QString error;
        std::optional<StoredClips> firstClips, secondClips;
        QUuid firstID, secondID;
        {
            const auto built = open(*m_first, &error);
            QVERIFY2(built, qPrintable(error));
            firstID = storeIDOf(*built);
            firstClips = addClips(*built, QStringLiteral("the first folder's clip"), Qt::red);
        }
        {
            const auto built = open(*m_second, &error);
            QVERIFY2(built, qPrintable(error));
            secondID = storeIDOf(*built);
            secondClips = addClips(*built, QStringLiteral("the second folder's clip"), Qt::blue);
        }
        QVERIFY(firstID != secondID);

        // After the other's first start, and after each one's restarts.
        for (int restart = 0; restart < 2; ++restart) {
            expectOpens(*m_first, firstID, *firstClips);
            expectOpens(*m_second, secondID, *secondClips);
            if (QTest::currentTestFailed())
                return;
        }

        // Each store keeps keys of its own; nothing is written under the accounts alone.
        for (const char* account : {protectedStoreKeyAccount, payloadKeyAccount}) {
            QVERIFY(test::ContainerHome::hasKeyItem(account, firstID));
            QVERIFY(test::ContainerHome::hasKeyItem(account, secondID));
            QVERIFY(test::ContainerHome::keyItem(accountOf(account, firstID)) !=
                    test::ContainerHome::keyItem(accountOf(account, secondID)));
            QVERIFY(!test::ContainerHome::hasKeyItem(account));
        }
    }

    void aKeyWrittenTheOldWayStaysWithItsStore()
    {
        QString error;
        std::optional<StoredClips> firstClips;
        QUuid firstID;
        {
            const auto built = open(*m_first, &error);
            QVERIFY2(built, qPrintable(error));
            firstID = storeIDOf(*built);
            firstClips = addClips(*built, QStringLiteral("kept since the old version"), Qt::green);
        }
        keepTheOldWay(firstID);
        if (QTest::currentTestFailed())
            return;
        const QByteArray legacyStoreKey = test::ContainerHome::keyItem(QString::fromLatin1(protectedStoreKeyAccount));
        const QByteArray legacyPayloadKey = test::ContainerHome::keyItem(QString::fromLatin1(payloadKeyAccount));

        // A store started after it makes keys of its own and takes neither legacy item.
        std::optional<StoredClips> secondClips;
        QUuid secondID;
        {
            const auto built = open(*m_second, &error);
            QVERIFY2(built, qPrintable(error));
            secondID = storeIDOf(*built);
            secondClips = addClips(*built, QStringLiteral("a new store's clip"), Qt::blue);
        }
        QVERIFY(test::ContainerHome::keyItem(accountOf(protectedStoreKeyAccount, secondID)) != legacyStoreKey);
        QVERIFY(test::ContainerHome::keyItem(accountOf(payloadKeyAccount, secondID)) != legacyPayloadKey);
        QCOMPARE(m_log.events(QStringLiteral("payload-key-adopt")).size(), 0);

        // The store the legacy items open takes them as its own, and keeps opening.
        for (int restart = 0; restart < 2; ++restart) {
            expectOpens(*m_first, firstID, *firstClips);
            expectOpens(*m_second, secondID, *secondClips);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(test::ContainerHome::keyItem(accountOf(protectedStoreKeyAccount, firstID)) == legacyStoreKey);
        QVERIFY(test::ContainerHome::keyItem(accountOf(payloadKeyAccount, firstID)) == legacyPayloadKey);
        QCOMPARE(m_log.events(QStringLiteral("protected-store-key-adopt")).size(), 1);
        QCOMPARE(m_log.events(QStringLiteral("payload-key-adopt")).size(), 1);
        // The legacy items stay as they were, so an older version still opens that store.
        QVERIFY(test::ContainerHome::keyItem(QString::fromLatin1(protectedStoreKeyAccount)) == legacyStoreKey);
        QVERIFY(test::ContainerHome::keyItem(QString::fromLatin1(payloadKeyAccount)) == legacyPayloadKey);
    }
};

QTEST_MAIN(TestAppContainerKeyItems)
#include "TestAppContainerKeyItems.moc"
