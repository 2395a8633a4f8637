/*
 * Checks when an automatic backup is due and which archives pruning leaves behind, all against one
 * fixed time so that no result depends on the day the tests run. Each test seeds its own
 * BackupFixture with preferences and dated archives, calls the service with that time, and then
 * reads the outcome back from the archive list or the stored preferences. The functions ending in
 * _data supply the rows that the test of the same name fetches. Expected archives are compared as
 * sets of creation times in seconds, so their order plays no part.
 */
#include "BackupFixture.h"

#include <QDateTime>
#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

namespace {

constexpr double day = 86400;

Date utc(int year, int month, int dayOfMonth, int hour = 0)
{
    return Date::fromDateTime(QDateTime(QDate(year, month, dayOfMonth), QTime(hour, 0), QTimeZone::utc()));
}

/// The creation dates of the listed automatic archives.
QSet<double> automaticDates(LocalBackupService& service)
{
    QSet<double> dates;
    for (const BackupListItem& item : service.listBackups()) {
        if (item.kind == BackupKind::Automatic)
            dates.insert(item.createdAt.secondsSince1970());
    }
    return dates;
}

} // namespace

class TestAutomaticBackups final : public QObject {
    Q_OBJECT

private:
    // Noon, while the seeded archives of the pruning tests are dated at midnight: the one from 29
    // days back is 29.5 days old and the one from 30 days back 30.5, so neither sits exactly on a
    // 30-day edge.
    const Date m_now = utc(2026, 6, 15, 12);

private Q_SLOTS:
    void switchedOffNothingIsListed()
    {
        BackupFixture fixture;
        // The preferences are left as the fixture makes them, so this also relies on automatic
        // backups being off by default.
        QCOMPARE(fixture.service->runAutomaticBackupIfNeeded(m_now), std::nullopt);
        QVERIFY(fixture.plan->calls().isEmpty());
        QVERIFY(fixture.archiveNames().isEmpty());
    }

    void dueByTheRecordedTimeOrTheNewestArchive_data()
    {
        QTest::addColumn<std::optional<double>>("recordedAgo");
        QTest::addColumn<std::optional<double>>("onDiskAgo");
        QTest::addColumn<bool>("due");
        const std::optional<double> none;
        // Ages are subtracted from m_now. Exactly 86400 seconds is already due and 86399 is not;
        // the -3600 row puts the record one hour after m_now, which must not block backups until
        // then.
        QTest::newRow("a day ago") << std::optional(day) << none << true;
        QTest::newRow("a second short of a day") << std::optional(day - 1) << none << false;
        QTest::newRow("recorded in the future") << std::optional(-3600.0) << none << true;
        QTest::newRow("nothing recorded or on disk") << none << none << true;
        QTest::newRow("nothing recorded, one on disk") << none << std::optional(day - 1) << false;
        // The archive is only 60 seconds old, which alone would mean not due. With a recorded time
        // present the disk is not consulted.
        QTest::newRow("the record wins over the disk") << std::optional(day) << std::optional(60.0) << true;
    }

    void dueByTheRecordedTimeOrTheNewestArchive()
    {
        QFETCH(std::optional<double>, recordedAgo);
        QFETCH(std::optional<double>, onDiskAgo);
        QFETCH(bool, due);
        BackupFixture fixture;
        fixture.setBackupPreferences([&](BackupPreferences& preferences) {
            preferences.isAutoBackupEnabled = true;
            if (recordedAgo)
                preferences.lastAutomaticBackupAt = m_now.addingSeconds(-*recordedAgo);
        });
        if (onDiskAgo)
            fixture.writeDatedArchive(BackupKind::Automatic, m_now.addingSeconds(-*onDiskAgo));

        const std::optional<BackupListItem> created = fixture.service->runAutomaticBackupIfNeeded(m_now);
        QCOMPARE(created.has_value(), due);
        if (!due)
            return;
        QCOMPARE(created->kind, BackupKind::Automatic);
        QCOMPARE(created->createdAt, m_now);
        QCOMPARE(fixture.preferences->loadBackupPreferences().lastAutomaticBackupAt, std::optional(m_now));
    }

    void pruningKeepsTheNewestOfEachWindow_data()
    {
        QTest::addColumn<BackupRetentionPolicy>("policy");
        QTest::addColumn<QSet<double>>("kept");
        // One archive a day at midnight, from 2026-06-15 back 400 days to 2025-05-12.
        QSet<double> standard;
        // Thirty daily archives, 2026-05-17 to 2026-06-15. The newest of May and June 2026 are
        // among them, so the month loop can stop at April; its 11 dates bring the set to 41.
        for (int ago = 0; ago < 30; ++ago)
            standard.insert(utc(2026, 6, 15).addingSeconds(-ago * day).secondsSince1970());
        // The newest of each month within 372 days: the last days of June 2025 to April 2026.
        for (QDate month(2025, 6, 1); month < QDate(2026, 5, 1); month = month.addMonths(1))
            standard.insert(utc(month.year(), month.month(), month.daysInMonth()).secondsSince1970());
        // The newest archive of 2026 and of 2025. The rows below expect both even for a yearly
        // count of 0, and the 7/30/12 set already holds them.
        const QSet<double> yearly{utc(2026, 6, 15).secondsSince1970(), utc(2025, 12, 31).secondsSince1970()};

        QTest::newRow("7/30/12") << BackupRetentionPolicy{7, 30, 12, 1} << standard;
        QTest::newRow("0/0/0") << BackupRetentionPolicy{0, 0, 0, 1} << yearly;
        QTest::newRow("yearly count 0") << BackupRetentionPolicy{0, 0, 0, 0} << yearly;
        QTest::newRow("yearly count 5") << BackupRetentionPolicy{0, 0, 0, 5} << yearly;
        QTest::newRow("negative latest") << BackupRetentionPolicy{-3, 0, 0, 1} << yearly;
        QSet<double> latestTen = yearly;
        for (int ago = 0; ago < 10; ++ago)
            latestTen.insert(utc(2026, 6, 15).addingSeconds(-ago * day).secondsSince1970());
        // June 6 to 15 plus 2025-12-31 makes 11 dates, because June 15 is both among the latest
        // ten and the newest of its year.
        QTest::newRow("10 latest") << BackupRetentionPolicy{10, 0, 0, 1} << latestTen;
    }

    void pruningKeepsTheNewestOfEachWindow()
    {
        QFETCH(BackupRetentionPolicy, policy);
        QFETCH(QSet<double>, kept);
        BackupFixture fixture;
        fixture.setBackupPreferences([&](BackupPreferences& preferences) { preferences.retentionPolicy = policy; });
        for (int ago = 0; ago < 400; ++ago)
            fixture.writeDatedArchive(BackupKind::Automatic, utc(2026, 6, 15).addingSeconds(-ago * day));

        fixture.service->pruneAutomaticBackups(m_now);
        QCOMPARE(automaticDates(*fixture.service), kept);
    }

    void onlyValidAutomaticArchivesArePruned()
    {
        BackupFixture fixture;
        fixture.setBackupPreferences([](BackupPreferences& preferences) {
            preferences.retentionPolicy = BackupRetentionPolicy{0, 0, 0, 1};
        });
        const Date old = utc(2020, 1, 1);
        fixture.writeDatedArchive(BackupKind::Automatic, utc(2026, 6, 1));
        fixture.writeDatedArchive(BackupKind::Automatic, utc(2026, 5, 1));
        fixture.writeDatedArchive(BackupKind::Manual, old);
        fixture.writeDatedArchive(BackupKind::PreRestoreSafety, old);
        // This archive and the next are older than the one of June 1 in the same year, so they
        // would go if they counted as valid automatic archives.
        const QString storeless = fixture.writeDatedArchive(BackupKind::Automatic, utc(2026, 4, 1));
        QFile::remove(storeless + QStringLiteral("/store/Tovarine.sqlite"));
        const QString manifestless = fixture.writeDatedArchive(BackupKind::Automatic, utc(2026, 3, 1));
        QFile::remove(manifestless + QStringLiteral("/manifest.json"));

        fixture.service->pruneAutomaticBackups(m_now);
        const QList<BackupListItem> left = fixture.service->listBackups();
        // Six archives were written and only the automatic one of May 1 goes, since June 1 is the
        // newest of 2026.
        QCOMPARE(left.size(), 5);
        QVERIFY(std::none_of(left.begin(), left.end(),
                             [](const BackupListItem& item) { return item.createdAt == utc(2026, 5, 1); }));
    }

    void anAutomaticBackupPrunesAfterRecordingItsTime()
    {
        BackupFixture fixture;
        fixture.setBackupPreferences([](BackupPreferences& preferences) {
            preferences.isAutoBackupEnabled = true;
            preferences.retentionPolicy = BackupRetentionPolicy{0, 0, 0, 1};
        });
        fixture.writeDatedArchive(BackupKind::Automatic, utc(2026, 1, 1));
        QVERIFY(fixture.service->runAutomaticBackupIfNeeded(m_now).has_value());
        // Both archives fall in 2026, so the yearly rule keeps one. Finding only the new one shows
        // that pruning ran with it already in the list.
        QCOMPARE(automaticDates(*fixture.service), QSet<double>{m_now.secondsSince1970()});
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestAutomaticBackups)
#include "TestAutomaticBackups.moc"
