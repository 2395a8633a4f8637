#include "shell/AppRuntime.h"

#include "assembly/AppContainer.h"
#include "backup/BackupRecoveryViewModel.h"
#include "main/MainClipboardViewModel.h"
#include "presentation/FirstRunOnboardingViewModel.h"
#include "presentation/SettingsViewModel.h"
#include "services/ClipOpenInService.h"
#include "services/UserDefaults.h"
#include "support/ContainerFixture.h"
#include "support/EncodedImage.h"
#include "support/FileMode.h"
#include "support/X11Helper.h"

#include <QDirIterator>
#include <QImage>
#include <QTest>

#include <sys/stat.h>

#include <memory>

// Under the usual umask 022, everything a first start makes (settings, store, content files,
// backups, journal, reports, open-in copies) is the user's alone: folders 0700, files 0600.
using namespace tovarine;

namespace {

constexpr int kTimeoutMs = 20'000;

std::optional<ClipID> listedClip(const MainClipboardViewModel& viewModel, ClipKind kind)
{
    for (const ClipMetadata& clip : viewModel.clips()) {
        if (clip.kind == kind)
            return clip.id;
    }
    return std::nullopt;
}

/// Each entry of the tree at `root` (itself included) whose mode is not 0700 for a
/// folder or 0600 for anything else, as "path mode"; empty when all are private.
QStringList wideEntries(const QString& root)
{
    QStringList wide;
    const auto check = [&](const QString& path) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            wide.append(path + QStringLiteral(" missing"));
            return;
        }
        const int expected = S_ISDIR(info.st_mode) ? 0700 : 0600;
        if (int(info.st_mode & 07777) != expected)
            wide.append(path + QStringLiteral(" ") + QString::number(info.st_mode & 07777, 8));
    };
    check(root);
    QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        check(entries.next());
    return wide;
}

/// The names of the files in the tree at `root`, relative to it.
QStringList filesUnder(const QString& root)
{
    QStringList files;
    QDirIterator entries(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (entries.hasNext())
        files.append(QDir(root).relativeFilePath(entries.next()));
    return files;
}

} // namespace

class TestAppFilePrivacyX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void everythingAFirstStartMakesIsPrivate_data();
    void everythingAFirstStartMakesIsPrivate();
    void aSettingsFileOpenToOthersIsNarrowed();
    void aStoreLeftOpenByAnEarlierVersionIsNarrowedAtStart();

private:
    std::unique_ptr<test::ContainerHome> m_home;
    // Running while the trees are walked, so the store's side files are there.
    std::unique_ptr<AppRuntime> m_runtime;
    mode_t m_umask = 0;
};

void TestAppFilePrivacyX11::initTestCase()
{
    m_umask = ::umask(022);
    qputenv("TOVARINE_KEY_STORE", "file");
    m_home = std::make_unique<test::ContainerHome>();
    // The copy handed to another application: a program that records what it was given.
    const QString record = m_home->path(QStringLiteral("launches"));
    const QString entry = m_home->path(QStringLiteral("recorder.desktop"));
    QFile desktopFile(entry);
    QVERIFY(desktopFile.open(QIODevice::WriteOnly));
    desktopFile.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" TOVARINE_OPEN_IN_HELPER "\" \"" +
                      QFile::encodeName(record) + "\" %f\nMimeType=image/png;\n");
    desktopFile.close();

    m_runtime = std::make_unique<AppRuntime>();
    AppRuntime& runtime = *m_runtime;
    QVERIFY(runtime.container() != nullptr);

    // The first-run sheet, walked to its end.
    FirstRunOnboardingViewModel& onboarding = runtime.onboardingViewModel();
    for (int step = 0; step < 10 && !onboarding.isComplete(); ++step)
        onboarding.continueForward();
    if (!onboarding.isComplete())
        onboarding.complete();
    QVERIFY(onboarding.isComplete());

    // A copy whose content goes to a content file.
    QImage image(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x ^ y) % 256));
    }
    {
        test::ClipboardOwner owner({{QStringLiteral("image/png"), test::encodedImage(image, "PNG")}});
        QVERIFY(owner.owns());
        QTRY_VERIFY_WITH_TIMEOUT(listedClip(runtime.viewModel(), ClipKind::Image), kTimeoutMs);
    }
    const ClipID clip = *listedClip(runtime.viewModel(), ClipKind::Image);

    // A backup, and a diagnostics report.
    BackupRecoveryViewModel& backup = runtime.settingsViewModel().backupViewModel();
    backup.createManualBackup();
    QTRY_VERIFY_WITH_TIMEOUT(!backup.isBusy() && !backup.backups().isEmpty(), kTimeoutMs);
    backup.generateDiagnosticsReport();
    QTRY_VERIFY_WITH_TIMEOUT(backup.diagnosticsReportURL().has_value(), kTimeoutMs);

    // An open-in.
    runtime.container()->openInService().openApplication(
        clip, OpenInApplicationViewState{QStringLiteral("recorder.desktop"), QStringLiteral("Recorder"), std::nullopt,
                                         QUrl::fromLocalFile(entry)});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, kTimeoutMs);
}

void TestAppFilePrivacyX11::cleanupTestCase()
{
    m_runtime.reset();
    m_home.reset();
    ::umask(m_umask);
}

void TestAppFilePrivacyX11::everythingAFirstStartMakesIsPrivate_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QStringList>("made");
    const QString data = QStringLiteral("data/com.hollbeck.tovarine");
    const QString runtime = QStringLiteral("runtime/com.hollbeck.tovarine");
    QTest::newRow("settings") << QStringLiteral("config/com.hollbeck.tovarine")
                              << QStringList{QStringLiteral("Tovarine.conf")};
    QTest::newRow("store") << data
                           << QStringList{QStringLiteral("Tovarine.sqlite"), QStringLiteral("Tovarine.sqlite-wal"),
                                          QStringLiteral("Tovarine.sqlite-shm")};
    QTest::newRow("payload files") << data + QStringLiteral("/Payloads") << QStringList{};
    QTest::newRow("backups") << data + QStringLiteral("/Backups") << QStringList{};
    QTest::newRow("journal") << data << QStringList{QStringLiteral("diagnostic-breadcrumbs.json")};
    QTest::newRow("key file") << data + QStringLiteral("/Keys") << QStringList{QStringLiteral("keys.json")};
    QTest::newRow("open-in copies") << runtime + QStringLiteral("/OpenIn") << QStringList{};
    QTest::newRow("report") << runtime << QStringList{};
}

void TestAppFilePrivacyX11::everythingAFirstStartMakesIsPrivate()
{
    QFETCH(QString, tree);
    QFETCH(QStringList, made);
    const QString root = m_home->path(tree);
    const QStringList files = filesUnder(root);
    QVERIFY2(!files.isEmpty(), qPrintable(root));
    for (const QString& name : made)
        QVERIFY2(files.contains(name), qPrintable(files.join(QLatin1Char(' '))));
    QCOMPARE(wideEntries(root), QStringList());
}

void TestAppFilePrivacyX11::aSettingsFileOpenToOthersIsNarrowed()
{
    const QString path = m_home->path(QStringLiteral("config/com.hollbeck.tovarine/Tovarine.conf"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ReadOther));
    QCOMPARE(test::fileMode(path), 0644);

    // Reading it is enough: a start narrows it before anything is written.
    const UserDefaults defaults = UserDefaults::standard();
    QCOMPARE(test::fileMode(path), 0600);
    defaults.set(QStringLiteral("written"), true, QStringLiteral("test-write"));
    QCOMPARE(test::fileMode(path), 0600);
    QVERIFY(defaults.boolean(QStringLiteral("written")));
}

// Files made before the modes were private keep the umask's modes until a start narrows them.
void TestAppFilePrivacyX11::aStoreLeftOpenByAnEarlierVersionIsNarrowedAtStart()
{
    const QString data = m_home->path(QStringLiteral("data/com.hollbeck.tovarine"));
    QStringList widened;
    QDirIterator entries(data, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (!path.contains(QStringLiteral("/Payloads")) && !path.contains(QStringLiteral("/Backups")) &&
            !path.endsWith(QStringLiteral(".protection.json")))
            continue;
        QVERIFY(QFileInfo(path).isDir() || QFileInfo(path).isFile());
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), QFileInfo(path).isDir() ? 0755 : 0644), 0);
        widened.append(path);
    }
    QVERIFY2(widened.size() >= 5, qPrintable(widened.join(QLatin1Char(' '))));
    QVERIFY(std::any_of(widened.cbegin(), widened.cend(),
                        [](const QString& path) { return path.endsWith(QStringLiteral(".bin")); }));

    m_runtime.reset();
    m_runtime = std::make_unique<AppRuntime>();
    QVERIFY(m_runtime->container() != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(wideEntries(data), QStringList(), kTimeoutMs);
}

QTEST_MAIN(TestAppFilePrivacyX11)
#include "TestAppFilePrivacyX11.moc"
