/*
 * Checks on an X11 session that a very long application name is cut when a copied clip is stored,
 * and not before. The entry point installs a desktop entry in a temporary folder, then the test
 * opens a window whose class matches that entry and brings it to the front. The application the
 * provider reports is passed to a capture service as the clip's source. The name is compared in
 * full as reported, then shortened in the database row and in the clip read back.
 */
#include "support/ServiceFixture.h"

#include "HostKit/ApplicationWorkspace.h"
#include "model/ClipTextLimits.h"
#include "platform/ActiveApplicationProvider.h"
#include "services/ClipboardCaptureService.h"
#include "services/ExclusionService.h"
#include "services/HeuristicPromptClassifier.h"
#include "services/PrivacyFilter.h"
#include "storage/repositories/AppExclusionRepository.h"
#include "support/DesktopEntryFolders.h"
#include "support/WindowHelper.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace tovarine;

namespace {

// Used both for the entry's StartupWMClass and for the helper window, so the window can be matched
// to the entry. Changing one use alone would break the link.
const QString kWindowClass = QStringLiteral("TovarineLongNamedTarget");

/// 100,000 characters, all of them kept by the desktop entry's reader.
QString longName()
{
    // The phrase has 18 characters, so 5556 repeats give 100,008 and the cut drops the last 8. The
    // result ends in "Named", without a trailing space that trimming could remove.
    return QStringLiteral("Long Named Editor ").repeated(5556).left(100'000);
}

/// One entry for the helper's windows, with a name of 100,000 characters.
bool prepare(const QString& root)
{
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=" + longName().toUtf8() +
                             "\nExec=true\nStartupWMClass=" + kWindowClass.toUtf8() + "\n";
    return !test::installDesktopEntry(root, QStringLiteral("org.example.LongNamed.desktop"), entry).isEmpty();
}

} // namespace

// The name a copy's source is stored under, read from a real desktop entry for a
// real window of another process.
class TestCapturedSourceNameX11 final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A failure here makes Qt Test skip the test below, which needs real X11 windows.
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void aDesktopEntrysLongNameIsStoredBounded()
    {
        const std::unique_ptr<hostkit::ApplicationWorkspace> workspace =
            hostkit::createApplicationWorkspace(QStringLiteral("com.hollbeck.tovarine"));
        test::WindowHelper window(kWindowClass, QStringLiteral("Long named target"));
        QVERIFY(window.windowId() != 0);
        // The window has to be in front before the provider is asked for the current application.
        QVERIFY(window.bringToFront(*workspace));
        const std::optional<SourceApplication> source = ActiveApplicationProvider(*workspace).currentApplication();
        QVERIFY(source);
        QCOMPARE(source->bundleIdentifier, std::optional(QStringLiteral("org.example.LongNamed.desktop")));
        // The reader hands the whole name on: the stored one is what is bounded.
        QCOMPARE(source->localizedName, std::optional(longName()));

        test::ServiceStoreFixture store;
        SQLiteAppExclusionRepository exclusionRows(*store.database);
        LocalExclusionService exclusions(exclusionRows);
        DefaultPrivacyFilter filter(exclusions);
        HeuristicPromptClassifier classifier;
        ClipboardCaptureService capture(store.clips, store.payloads, store.search, store.assignments,
                                        store.transactions, filter, store.publisher, RetentionPolicy{500, true},
                                        nullptr, classifier);
        const std::optional<ClipMetadata> clip = capture.capture(
            ClipboardCandidate{ClipKind::Text, "copied", QStringLiteral("copied"), std::nullopt, source, Date::now()});
        QVERIFY(clip);

        // Reads the column itself, so the length is checked on what the row holds and not on what
        // the repository returns.
        const QString stored = store.database->read([&](SQLiteConnection& connection) {
            return connection
                .fetchValue(QStringLiteral("SELECT source_name FROM clips WHERE id = ?"), {clip->id.text()})
                ->toText();
        });
        QCOMPARE(stored.size(), ClipTextLimits::sourceNameCodeUnits);
        // The name is plain ASCII, so a cut counted in UTF-16 code units cannot split a character.
        QCOMPARE(stored, longName().left(ClipTextLimits::sourceNameCodeUnits));
        QCOMPARE(store.clips.find(clip->id)->sourceApplication->localizedName, std::optional(stored));
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir root;
    // The entry is in place before the application object and the window lookup. The folder is
    // declared first, so it is removed last.
    if (!root.isValid() || !prepare(root.path()))
        return 1;
    QGuiApplication app(argc, argv);
    TestCapturedSourceNameX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestCapturedSourceNameX11.moc"
