/*
 * Checks how the preference stores load, save and fail against real INI files in a temporary
 * folder. Tests put raw values into the file with plant or read them with stored, and go through a
 * store built on the same path for the other half of the exchange, so both the stored form and the
 * fallback for bad input are pinned. The path has to be renewed by init before each row, or
 * leftovers of one row would answer the next. For the checks shared by the seven stores, probeFor
 * reduces a store to closures that save and load text, and everyStore runs the same sequence on
 * them.
 */
#include "foundation/JsonCoding.h"
#include "services/PreferenceStores.h"
#include "support/ErrorTesting.h"
#include "support/FileMode.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

using namespace tovarine;
using tovarine::test::failureOf;
using tovarine::test::FullDisk;

namespace {

/// One store seen through text: saves of two values and a load.
struct Probe {
    // Has to run first: its value is the one a failed saveLater must leave in place.
    std::function<void()> saveEarlier;
    // Writes a valid value that differs from the earlier one, so a load can tell which of the two
    // is stored.
    std::function<void()> saveLater;
    std::function<QString()> load;
    // What load must return after saveEarlier, in the same text form.
    QString earlier;
    // The code the store reports when its save cannot be written.
    QString errorCode;
};

// Brings preferences of different types to one comparable type, so a single comparison serves the
// stores that keep JSON.
QString text(const QJsonObject& object)
{
    return QString::fromUtf8(json::serialize(object));
}

// Picks the store by the row names of everyStore_data. A name that matches no branch gets the text
// expansion store at the end, so a store added to those rows needs its own branch here too.
Probe probeFor(const QString& store, const UserDefaults& defaults)
{
    if (store == QLatin1String("onboarding")) {
        // The closures capture the shared pointer by value, so the store lives as long as any copy
        // of the probe that uses it.
        auto s = std::make_shared<SettingsOnboardingService>(defaults, preferenceKeys::onboarding);
        // True comes first because an absent flag loads as false: only true proves that something
        // was really read back.
        return {[s] { s->setHasCompletedPrivacyOnboarding(true); }, [s] { s->setHasCompletedPrivacyOnboarding(false); },
                [s] { return s->hasCompletedPrivacyOnboarding() ? QStringLiteral("true") : QStringLiteral("false"); },
                QStringLiteral("true"), QStringLiteral("save-onboarding-state")};
    }
    if (store == QLatin1String("shortcut")) {
        auto s = std::make_shared<SettingsShortcutPreferenceStore>(defaults, preferenceKeys::openStudioShortcut);
        // Both shortcuts must be valid ones. The store refuses an invalid shortcut with a
        // different error, and everyStore would then never get as far as the write.
        const KeyboardShortcut earlier{QStringLiteral("k"), 40, ShortcutModifiers::control};
        return {[s, earlier] { s->saveShortcut(earlier); },
                [s] {
                    s->saveShortcut({QStringLiteral("j"), 38, ShortcutModifiers::command});
                },
                [s] { return text(s->loadShortcut().toJson()); }, text(earlier.toJson()),
                QStringLiteral("save-shortcut")};
    }
    if (store == QLatin1String("storage")) {
        auto s = std::make_shared<SettingsStoragePreferenceStore>(defaults, preferenceKeys::storage);
        // The earlier and the later value change different fields of a default object, so each
        // save must replace the whole stored object for the comparison to hold.
        StoragePreferences earlier;
        earlier.autoClearTime = StorageAutoClearTime::Week;
        return {[s, earlier] { s->saveStoragePreferences(earlier); },
                [s] {
                    StoragePreferences later;
                    later.autoCleanQuantity = StorageAutoCleanQuantity::Ten;
                    s->saveStoragePreferences(later);
                },
                [s] { return text(s->loadStoragePreferences().toJson()); }, text(earlier.toJson()),
                QStringLiteral("save-storage-preferences")};
    }
    if (store == QLatin1String("backup")) {
        auto s = std::make_shared<SettingsBackupPreferenceStore>(defaults, preferenceKeys::backup,
                                                                 QStringLiteral("/backups"));
        // The folders are not blank and differ from the store's own "/backups", so a load that
        // returned the store's default folder would be noticed.
        BackupPreferences earlier = BackupPreferences::defaults(QStringLiteral("/earlier"));
        return {[s, earlier] { s->saveBackupPreferences(earlier); },
                [s] { s->saveBackupPreferences(BackupPreferences::defaults(QStringLiteral("/later"))); },
                [s] { return text(s->loadBackupPreferences().toJson()); }, text(earlier.toJson()),
                QStringLiteral("save-backup-preferences")};
    }
    if (store == QLatin1String("appearance")) {
        auto s = std::make_shared<SettingsAppearancePreferenceStore>(defaults, preferenceKeys::appearance);
        // Neither mode is the "system" that an empty file yields, so reading "dark" shows that the
        // value was stored.
        return {[s] { s->saveAppearanceMode(AppearanceMode::Dark); },
                [s] { s->saveAppearanceMode(AppearanceMode::Light); },
                [s] { return rawValue(s->loadAppearanceMode()); }, QStringLiteral("dark"),
                QStringLiteral("save-appearance-mode")};
    }
    if (store == QLatin1String("clip list")) {
        auto s = std::make_shared<SettingsClipListPresentationPreferenceStore>(defaults,
                                                                               preferenceKeys::clipListPresentation);
        // The density alone separates the two values. Comfortable is avoided because a density
        // that cannot be read also loads as that.
        const ClipListPresentationPreferences earlier{ClipListDensity::Compact, {}};
        return {[s, earlier] { s->saveClipListPresentationPreferences(earlier); },
                [s] {
                    s->saveClipListPresentationPreferences({ClipListDensity::Condensed, {}});
                },
                [s] { return text(s->loadClipListPresentationPreferences().toJson()); }, text(earlier.toJson()),
                QStringLiteral("save-clip-list-presentation-preferences")};
    }
    auto s = std::make_shared<SettingsTextExpansionPreferenceStore>(defaults, preferenceKeys::textExpansion);
    // The later save writes the defaults, so this value must differ from them or the last check of
    // everyStore fails.
    const TextExpansionPreferences earlier(true, ExpansionTriggerPlacement::Suffix, QStringLiteral(";"), true, true);
    return {[s, earlier] { s->saveTextExpansionPreferences(earlier); },
            [s] { s->saveTextExpansionPreferences(TextExpansionPreferences::defaults()); },
            [s] { return text(s->loadTextExpansionPreferences().toJson()); }, text(earlier.toJson()),
            QStringLiteral("save-text-expansion-preferences")};
}

} // namespace

// Qt Test runs init before each test function and, where a _data slot supplies rows, before each
// row. The temporary folder belongs to the object, so files of earlier rows stay in it until the
// run ends.
class TestPreferenceStores final : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    // Shared by defaults, plant and stored, which is what makes them meet on one file. It is empty
    // until init has run.
    QString m_path;

    // Builds a new object at each call, so two stores made through it have no UserDefaults object
    // in common and can agree only through what lies beneath.
    UserDefaults defaults() const { return UserDefaults(m_path); }

    /// Stores a raw value as another program might have.
    void plant(const char* key, const QVariant& value) const
    {
        // The value is written out when this object goes out of scope, so the file already holds
        // it when plant returns.
        QSettings settings(m_path, QSettings::IniFormat);
        settings.setValue(QLatin1String(key), value);
    }

    // The INI format marks byte arrays, so they come back as QByteArray and not as QString. The
    // type check on the clip list value relies on that.
    QVariant stored(const char* key) const { return QSettings(m_path, QSettings::IniFormat).value(QLatin1String(key)); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_folder.isValid());
        // Counts across rows and tests: the first uses Tovarine-1.conf, the next Tovarine-2.conf.
        // With a fixed name the "nothing stored" rows would find what an earlier row left behind.
        static int run = 0;
        m_path = m_folder.filePath(QStringLiteral("Tovarine-%1.conf").arg(++run));
    }

    void shortcutLoads_data()
    {
        // The column is a QVariant because the type matters as much as the content: the same JSON
        // is accepted as bytes and refused as a string. An invalid QVariant stands for a key that
        // is absent.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        const QString fallback = text(KeyboardShortcut::defaultOpenStudio().toJson());
        QTest::newRow("nothing stored") << QVariant() << fallback;
        QTest::newRow("blank key") << QVariant(QByteArray(R"({"key":"  ","keyCode":9,"modifiers":3})")) << fallback;
        QTest::newRow("shift alone") << QVariant(QByteArray(R"({"key":"k","keyCode":40,"modifiers":8})")) << fallback;
        QTest::newRow("missing key code") << QVariant(QByteArray(R"({"key":"k","modifiers":4})")) << fallback;
        QTest::newRow("not JSON") << QVariant(QByteArray("shortcut")) << fallback;
        // No field is missing here. The value falls back only because it is text where the store
        // expects data.
        QTest::newRow("JSON as a string, not data")
            << QVariant(QStringLiteral(R"({"key":"k","keyCode":40,"modifiers":4})")) << fallback;
        // Modifiers 12 is 8 + 4. The 8 alone is the refused shift row above, so shift is allowed
        // once another modifier joins it. The space before the k must survive, although a key of
        // spaces only counts as blank.
        QTest::newRow("valid, key kept untrimmed")
            << QVariant(QByteArray(R"({"key":" k","keyCode":40,"modifiers":12})"))
            << text(KeyboardShortcut{QStringLiteral(" k"), 40, ShortcutModifiers(12)}.toJson());
    }

    void shortcutLoads()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        // Without a planted value the file is not even created, so the row also covers a missing
        // file.
        if (stored.isValid())
            plant(preferenceKeys::openStudioShortcut, stored);
        QCOMPARE(text(SettingsShortcutPreferenceStore(defaults(), preferenceKeys::openStudioShortcut)
                          .loadShortcut()
                          .toJson()),
                 expected);
    }

    void anInvalidShortcutIsNeverSaved()
    {
        SettingsShortcutPreferenceStore store(defaults(), preferenceKeys::openStudioShortcut);
        const KeyboardShortcut withControl{QStringLiteral("k"), 40, ShortcutModifiers::control};
        // A valid shortcut goes in first, so the last check can show that the two refused saves
        // left it alone.
        store.saveShortcut(withControl);
        // The refusal is an invalidState error, which sets it apart from the persistenceFailed of
        // a save that could not be written.
        QCOMPARE(failureOf([&] {
                     store.saveShortcut({QStringLiteral("k"), 40, ShortcutModifiers::shift});
                 }),
                 test::invalidState("save-invalid-shortcut"));
        QCOMPARE(failureOf([&] {
                     store.saveShortcut({QStringLiteral(" "), 40, ShortcutModifiers::command});
                 }),
                 test::invalidState("save-invalid-shortcut"));
        // A second store does the reading, so the answer cannot come from something the first one
        // kept in its own fields.
        QCOMPARE(SettingsShortcutPreferenceStore(defaults(), preferenceKeys::openStudioShortcut).loadShortcut(),
                 withControl);
    }

    // Storage preferences are taken whole or not at all: one unknown or missing field gives the
    // defaults, even where other fields are readable. Backup preferences behave differently and
    // fall back field by field.
    void storageLoads_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("isDefault");
        QTest::newRow("nothing stored") << QByteArray() << true;
        QTest::newRow("unknown quantity") << QByteArray(R"({"autoClearTime":"day","autoCleanQuantity":"dozens",
            "clearScope":{"includesCollectionListItems":true,"includesAliasedItems":false},
            "sync":{"isAvailable":false,"isEnabled":false}})")
                                          << true;
        // Both texts are known ones, but clearScope and sync are absent, which is enough to
        // discard the whole object.
        QTest::newRow("partial") << QByteArray(R"({"autoClearTime":"day","autoCleanQuantity":"ten"})") << true;
        QTest::newRow("complete") << QByteArray(R"({"autoClearTime":"day","autoCleanQuantity":"ten",
            "clearScope":{"includesCollectionListItems":true,"includesAliasedItems":false},
            "sync":{"isAvailable":false,"isEnabled":false}})")
                                  << false;
    }

    void storageLoads()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, isDefault);
        // A null array means plant nothing. An empty array that is not null would still be
        // planted, so the "nothing stored" row must use QByteArray().
        if (!stored.isNull())
            plant(preferenceKeys::storage, stored);
        const StoragePreferences loaded =
            SettingsStoragePreferenceStore(defaults(), preferenceKeys::storage).loadStoragePreferences();
        // Comparing two booleans covers both directions: the complete row must differ from the
        // defaults just as the others must equal them.
        QCOMPARE(loaded == StoragePreferences::defaults(), isDefault);
        if (!isDefault)
            QCOMPARE(loaded.autoCleanQuantity, StorageAutoCleanQuantity::Ten);
    }

    void backupLoads_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expected");
        // Builds an expectation from the defaults plus the fields that should survive. Its folder
        // has to be the one backupLoads passes to the store, or the rows that fall back on the
        // folder would fail.
        auto defaultsWith = [](const std::function<void(BackupPreferences&)>& change) {
            BackupPreferences value = BackupPreferences::defaults(QStringLiteral("/default/Backups"));
            change(value);
            return text(value.toJson());
        };
        const QString fallback = defaultsWith([](BackupPreferences&) {});
        QTest::newRow("nothing stored") << QByteArray() << fallback;
        QTest::newRow("not an object") << QByteArray("[true]") << fallback;
        // Three spaces count as no folder and give way to the default one, while the flag beside
        // them is still read.
        QTest::newRow("blank folder") << QByteArray(R"({"backupDirectoryPath":"   ","isAutoBackupEnabled":true})")
                                      << defaultsWith([](BackupPreferences& p) { p.isAutoBackupEnabled = true; });
        // The retention policy is one unit: without its yearly count the values 2, 3 and 4 are
        // dropped as well. The unknown frequency also falls back, and only "/mine" is kept.
        QTest::newRow("retention without yearly count, unknown frequency")
            << QByteArray(R"({"frequency":"hourly","backupDirectoryPath":"/mine",
                "retentionPolicy":{"latestCount":2,"dailyDays":3,"monthlyMonths":4}})")
            << defaultsWith([](BackupPreferences& p) { p.backupDirectoryPath = QStringLiteral("/mine"); });
        // The date is stored as seconds since the start of 2001, so 86400 is exactly one day
        // later, 2 January 2001.
        QTest::newRow("date and frequency") << QByteArray(R"({"frequency":"onceAMonth","lastAutomaticBackupAt":86400})")
                                            << defaultsWith([](BackupPreferences& p) {
                                                   p.frequency = BackupFrequency::OnceAMonth;
                                                   p.lastAutomaticBackupAt = Date::fromSecondsSinceReferenceDate(86400);
                                               });
    }

    void backupLoads()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        if (!stored.isNull())
            plant(preferenceKeys::backup, stored);
        SettingsBackupPreferenceStore store(defaults(), preferenceKeys::backup, QStringLiteral("/default/Backups"));
        QCOMPARE(text(store.loadBackupPreferences().toJson()), expected);
    }

    void backupSavesStoreTheFolderAndSecondsSince2001()
    {
        SettingsBackupPreferenceStore store(defaults(), preferenceKeys::backup, QStringLiteral("/default/Backups"));
        // The empty folder is deliberate: saving has to replace it with the store's default, which
        // is then expected in the file.
        BackupPreferences value = BackupPreferences::defaults(QString());
        // UTC is needed for the exact figure. Midnight in a local zone would shift the stored
        // 86400 by the zone's offset.
        value.lastAutomaticBackupAt = Date::fromDateTime(QDateTime(QDate(2001, 1, 2), QTime(0, 0), QTimeZone::utc()));
        store.saveBackupPreferences(value);
        QJsonObject saved = json::parseObject(stored(preferenceKeys::backup).toByteArray());
        QCOMPARE(saved.value(QStringLiteral("lastAutomaticBackupAt")), QJsonValue(86400));
        QCOMPARE(saved.value(QStringLiteral("backupDirectoryPath")), QJsonValue(QStringLiteral("/default/Backups")));

        // An absent date must remove its key from the saved object. The first save wrote that key,
        // so this also shows that a save replaces the object and does not merge into it.
        value.lastAutomaticBackupAt.reset();
        store.saveBackupPreferences(value);
        saved = json::parseObject(stored(preferenceKeys::backup).toByteArray());
        QVERIFY(!saved.contains(QStringLiteral("lastAutomaticBackupAt")));
    }

    void defaultBackupFolderIsPrivateAndOutlivesTheSession()
    {
        // The environment belongs to the whole process, so the values are kept here and put back
        // at the end for the tests that follow.
        const QByteArray savedData = qgetenv("XDG_DATA_HOME"), savedTemp = qgetenv("TMPDIR"),
                         savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QString data = m_folder.filePath(QStringLiteral("data")), temp = m_folder.filePath(QStringLiteral("tmp")),
                      runtime = m_folder.filePath(QStringLiteral("runtime"));
        // The temporary and runtime folders exist beforehand, but the data folder does not: the
        // first check depends on that.
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(QDir().mkpath(runtime));
        // The desktop convention for this folder asks for access by its owner alone. It is made
        // usable on purpose: the fallback must still land under TMPDIR, because a runtime folder
        // goes away with the session.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        qputenv("TMPDIR", QFile::encodeName(temp));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

        QCOMPARE(SettingsBackupPreferenceStore::defaultBackupDirectory(),
                 data + QStringLiteral("/com.hollbeck.tovarine/Backups"));
        // Asking for the normal folder yields a path only and creates nothing.
        QVERIFY(!QFile::exists(data + QStringLiteral("/com.hollbeck.tovarine/Backups")));

        // A data folder that cannot be made: a file stands where a folder should.
        QFile blocker(m_folder.filePath(QStringLiteral("file")));
        // Opening for writing creates the file. No folder can be made below a file, whatever
        // rights the user running the test has.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName()));
        // The effective user id keeps users apart in a shared temporary folder: for user 1000 the
        // name ends in -1000.
        const QString fallback = temp + QStringLiteral("/com.hollbeck.tovarine-%1").arg(geteuid());
        QCOMPARE(SettingsBackupPreferenceStore::defaultBackupDirectory(), fallback + QStringLiteral("/Backups"));
        // Unlike the normal folder, the fallback has been created by the call, and with access for
        // its owner alone.
        QCOMPARE(test::fileMode(fallback), 0700);
        // A store built without a folder argument must arrive at the same default.
        QCOMPARE(SettingsBackupPreferenceStore(defaults(), preferenceKeys::backup).defaultDirectoryPath(),
                 fallback + QStringLiteral("/Backups"));

        qputenv("XDG_DATA_HOME", savedData);
        qputenv("TMPDIR", savedTemp);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    void appearanceLoadsExactTextsOnly_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing stored") << QVariant() << QStringLiteral("system");
        QTest::newRow("dark") << QVariant(QStringLiteral("dark")) << QStringLiteral("dark");
        // Matching is by exact letter case, so this is an unknown text and reads as "system".
        QTest::newRow("capital D") << QVariant(QStringLiteral("Dark")) << QStringLiteral("system");
        // The reverse of the shortcut rule: here text is expected, and the right word stored as
        // bytes is refused.
        QTest::newRow("data, not a string") << QVariant(QByteArray("light")) << QStringLiteral("system");
    }

    void appearanceLoadsExactTextsOnly()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        if (stored.isValid())
            plant(preferenceKeys::appearance, stored);
        QCOMPARE(
            rawValue(SettingsAppearancePreferenceStore(defaults(), preferenceKeys::appearance).loadAppearanceMode()),
            expected);
    }

    // Pins the types in the file, since a store that changed how it writes could no longer read
    // what earlier saves left there.
    void storedFormsAreDataStringAndBoolean()
    {
        SettingsAppearancePreferenceStore(defaults(), preferenceKeys::appearance)
            .saveAppearanceMode(AppearanceMode::Light);
        SettingsOnboardingService(defaults(), preferenceKeys::onboarding).setHasCompletedPrivacyOnboarding(true);
        SettingsClipListPresentationPreferenceStore(defaults(), preferenceKeys::clipListPresentation)
            .saveClipListPresentationPreferences(ClipListPresentationPreferences::defaults());
        QCOMPARE(stored(preferenceKeys::appearance), QVariant(QStringLiteral("light")));
        // An INI file keeps a boolean as text, so the value is converted and its type is not
        // compared.
        QVERIFY(stored(preferenceKeys::onboarding).toBool());
        QCOMPARE(stored(preferenceKeys::clipListPresentation).typeId(), QMetaType::QByteArray);
    }

    void clipListAndTextExpansionLoads()
    {
        // The clip list falls back field by field: "dense" is unknown and gives Comfortable, "yes"
        // is no boolean and leaves its field true, and the readable false for showsTime is kept.
        plant(preferenceKeys::clipListPresentation,
              QByteArray(R"({"density":"dense","metadataVisibility":{"showsTime":false,"showsSourceApp":"yes"}})"));
        // Text expansion is taken whole: with its other fields missing, even the two readable ones
        // are dropped.
        plant(preferenceKeys::textExpansion, QByteArray(R"({"isEnabled":true,"triggerPlacement":"suffix"})"));
        // The expected value stands in parentheses because the macro would otherwise split its
        // braces at the commas.
        QCOMPARE(SettingsClipListPresentationPreferenceStore(defaults(), preferenceKeys::clipListPresentation)
                     .loadClipListPresentationPreferences(),
                 (ClipListPresentationPreferences{ClipListDensity::Comfortable, {true, true, true, false}}));
        QCOMPARE(SettingsTextExpansionPreferenceStore(defaults(), preferenceKeys::textExpansion)
                     .loadTextExpansionPreferences(),
                 TextExpansionPreferences::defaults());
        // The file exists by now but has no onboarding key, which must read as not completed.
        QVERIFY(!SettingsOnboardingService(defaults(), preferenceKeys::onboarding).hasCompletedPrivacyOnboarding());
    }

    void everyStore_data()
    {
        QTest::addColumn<QString>("store");
        // These names select the branch in probeFor. "text expansion" has no test of its own there
        // and reaches the final return.
        for (const char* store :
             {"onboarding", "shortcut", "storage", "backup", "appearance", "clip list", "text expansion"})
            QTest::newRow(store) << QString::fromLatin1(store);
    }

    void everyStore()
    {
        QFETCH(QString, store);
        // Writer and reader are separate stores on separate UserDefaults objects, so the reader
        // sees a save only if it gets beyond the writer.
        const Probe writer = probeFor(store, defaults());
        const Probe reader = probeFor(store, defaults());
        writer.saveEarlier();
        QCOMPARE(reader.load(), writer.earlier);

        // A save that cannot be written throws, and the earlier value stays what
        // every reader sees, in this process and on disk.
        {
            // Writes fail while this object lives. The braces end it before the later checks,
            // which need a working disk.
            const FullDisk full;
            QCOMPARE(failureOf(writer.saveLater), test::persistenceFailed(qPrintable(writer.errorCode)));
            QCOMPARE(reader.load(), writer.earlier);
        }
        // Checked again once writing works, when a change held back by the failed save could still
        // come through.
        QCOMPARE(reader.load(), writer.earlier);
        // A third store with a new UserDefaults has seen none of the saves, so it reports what is
        // really stored.
        QCOMPARE(probeFor(store, UserDefaults(m_path)).load(), writer.earlier);

        // The same writer must recover: one failed save may not block the next.
        writer.saveLater();
        QVERIFY(reader.load() != writer.earlier);
    }

    void aWriteByAnotherProgramIsSeenAtTheNextLoad()
    {
        SettingsStoragePreferenceStore store(defaults(), preferenceKeys::storage);
        store.saveStoragePreferences(StoragePreferences::defaults());
        QCOMPARE(store.loadStoragePreferences(), StoragePreferences::defaults());

        // The new content is written to a second file and then moved into place, so the store
        // meets a different file under the same path.
        const QString elsewhere = m_folder.filePath(QStringLiteral("elsewhere.conf"));
        StoragePreferences changed;
        changed.sync.isAvailable = true;
        SettingsStoragePreferenceStore(UserDefaults(elsewhere), preferenceKeys::storage)
            .saveStoragePreferences(changed);
        // QFile::rename does not overwrite an existing file, so the old one has to go first.
        QVERIFY(QFile::remove(m_path));
        QVERIFY(QFile::rename(elsewhere, m_path));
        QCOMPARE(store.loadStoragePreferences(), changed);
    }

    void aSameSizedRewriteByAnotherProgramIsSeenAtOnce()
    {
        // Loads are served from the last read while the file stays as it was: a rewrite of
        // the same length, straight after a load, must still be read.
        SettingsStoragePreferenceStore store(defaults(), preferenceKeys::storage);
        StoragePreferences week;
        week.autoClearTime = StorageAutoClearTime::Week;
        store.saveStoragePreferences(week);
        QCOMPARE(store.loadStoragePreferences(), week);
        // The second load finds the file unchanged, so it can be answered from memory. That is the
        // state in which a missed rewrite would show.
        QCOMPARE(store.loadStoragePreferences(), week);

        StoragePreferences year;
        year.autoClearTime = StorageAutoClearTime::Year;
        // Guards the premise of the test: with texts of equal length, the file size cannot give
        // the rewrite away.
        QCOMPARE(json::serialize(year.toJson()).size(), json::serialize(week.toJson()).size());
        plant(preferenceKeys::storage, json::serialize(year.toJson()));
        QCOMPARE(store.loadStoragePreferences(), year);
        // A vanished file must count as nothing stored, not as unchanged since the last read.
        QVERIFY(QFile::remove(m_path));
        QCOMPARE(store.loadStoragePreferences(), StoragePreferences::defaults());
    }

    void aSettingsFileWithoutLocationReadsNothingAndRefusesWrites()
    {
        SettingsStoragePreferenceStore store(UserDefaults(QString()), preferenceKeys::storage);
        // Loading without a location is no error and gives the defaults. Only saving fails, with
        // the same error as a write that did not succeed.
        QCOMPARE(store.loadStoragePreferences(), StoragePreferences::defaults());
        QCOMPARE(failureOf([&] { store.saveStoragePreferences({}); }),
                 test::persistenceFailed("save-storage-preferences"));
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestPreferenceStores)
#include "TestPreferenceStores.moc"
