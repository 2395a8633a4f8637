/*
 * Checks how optional version and build texts turn into one display label, and how that label and
 * the fixed texts end up in the about information. Most tests fill an AppBundle by hand and pass
 * it through a version provider, which makes the results independent of the build; one test reads
 * the bundle of the running executable instead. The about provider takes a version provider, an
 * optional label that overrides it and a year, so no result depends on the clock.
 */
#include "identity/AppAboutInfo.h"
#include "identity/AppBrand.h"
#include "identity/AppVersion.h"

#include <QTest>

using namespace tovarine;

namespace {

// Table columns hold plain strings, so a marker stands for a missing value. An empty string stays
// a present but empty value, which lets the rows test the two cases apart.
std::optional<QString> optionalText(const QString& text, const char* absentMarker = "<absent>")
{
    if (text == QLatin1String(absentMarker))
        return std::nullopt;
    return text;
}

} // namespace

class TestAppIdentity final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Blank text counts as missing: version "1.2" with build " \t " gives "v1.2", the same label
    // as with no build at all.
    void displayLabel_data()
    {
        QTest::addColumn<QString>("marketing");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("label");
        QTest::newRow("both") << "1.2"
                              << "34"
                              << "v1.2 (34)";
        QTest::newRow("version only") << "1.2"
                                      << "<absent>"
                                      << "v1.2";
        QTest::newRow("build only") << "<absent>"
                                    << "34"
                                    << "build 34";
        QTest::newRow("neither") << "<absent>"
                                 << "<absent>"
                                 << "v0.0 dev";
        QTest::newRow("padded version, blank build") << "  1.2\n"
                                                     << " \t "
                                                     << "v1.2";
        QTest::newRow("empty version, padded build") << ""
                                                     << "\n34 "
                                                     << "build 34";
        QTest::newRow("both blank") << " "
                                    << "\r\n"
                                    << "v0.0 dev";
    }

    void displayLabel()
    {
        QFETCH(QString, marketing);
        QFETCH(QString, build);
        QFETCH(QString, label);
        // The same pair is tried twice, directly and through a bundle, so the two routes cannot
        // drift apart in trimming or fallback.
        const AppVersionMetadata metadata(optionalText(marketing), optionalText(build));
        QCOMPARE(metadata.displayLabel(), label);

        AppBundle bundle;
        bundle.shortVersion = optionalText(marketing);
        bundle.buildVersion = optionalText(build);
        const BundleAppVersionProvider provider(bundle);
        QCOMPARE(provider.currentVersion(), metadata);
        QCOMPARE(provider.displayLabel(), label);
    }

    void trimmingIsStored()
    {
        // Trimming happens on construction: " 2.0 " is stored as "2.0", and three spaces are
        // stored as no value, not as an empty string.
        const AppVersionMetadata metadata(QStringLiteral(" 2.0 "), QStringLiteral("   "));
        QCOMPARE(metadata.marketingVersion(), QStringLiteral("2.0"));
        QCOMPARE(metadata.buildNumber(), std::nullopt);
        QVERIFY(metadata == AppVersionMetadata(QStringLiteral("2.0"), std::nullopt));
        QVERIFY(!(metadata == AppVersionMetadata(QStringLiteral("2.0"), QStringLiteral("1"))));
    }

    void runningBuild()
    {
        const AppBundle bundle = AppBundle::main();
        QCOMPARE(bundle.identifier, QStringLiteral("com.hollbeck.tovarine"));
        // Both optionals are checked here because the comparison below dereferences them.
        QVERIFY(bundle.shortVersion && !bundle.shortVersion->isEmpty());
        QVERIFY(bundle.buildVersion && !bundle.buildVersion->isEmpty());
        // A provider made without a bundle reads the running one. The two-argument arg fills both
        // places in one pass, so a percent sign in the version is not taken for the second place.
        QCOMPARE(BundleAppVersionProvider().displayLabel(),
                 QStringLiteral("v%1 (%2)").arg(*bundle.shortVersion, *bundle.buildVersion));
        // The path must end in this test's own executable name, so renaming the build target
        // breaks the check.
        QVERIFY(bundle.executablePath && bundle.executablePath->endsWith(QStringLiteral("/TestAppIdentity")));
        // The added slash keeps a sibling folder whose name merely begins like the build tree from
        // matching.
        QVERIFY(bundle.executablePath->startsWith(AppBundle::buildTreePath() + QLatin1Char('/')));
        QCOMPARE(AppBrand::name(), QStringLiteral("Tovarine"));
        QCOMPARE(AppBrand::mainWindowTitle(), QStringLiteral("Tovarine"));
    }

    void aboutInfo()
    {
        AppBundle bundle;
        bundle.shortVersion = QStringLiteral("1.2");
        bundle.buildVersion = QStringLiteral("34");
        const AppAboutInfo info = AppAboutInfoProvider(BundleAppVersionProvider(bundle), std::nullopt, 2031).info();

        QCOMPARE(info.appName, QStringLiteral("Tovarine"));
        QCOMPARE(info.versionLabel, QStringLiteral("v1.2 (34)"));
        QCOMPARE(info.privacyStatement,
                 QStringLiteral("Clipboard history stays local by default. About and support links do not attach "
                                "clipboard contents, clip IDs, database paths, or private app data."));
        QCOMPARE(info.acknowledgementsTitle, QStringLiteral("Acknowledgements"));
        QCOMPARE(info.acknowledgementsMessage,
                 QStringLiteral("No additional acknowledgements are required for this build."));
        QVERIFY(info.copyright.contains(QStringLiteral("2031")));
        QVERIFY(info.copyright.contains(info.makerName));
        QVERIFY(!info.makerLocation.isEmpty() && !info.makerDescription.isEmpty());

        QStringList featureIds;
        // Joining id and image into one text lets a single comparison cover content, order and
        // number of entries.
        for (const auto& highlight : info.featureHighlights)
            featureIds << highlight.id + QLatin1Char('/') + highlight.systemImage;
        // The outer parentheses stop the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(featureIds, (QStringList{"history-search/magnifyingglass", "reuse/pin", "access/keyboard"}));
        // Index 1 exists here, because the comparison before it returns from the test unless there
        // are exactly three entries.
        QCOMPARE(info.featureHighlights.at(1).title, QStringLiteral("Reuse without friction"));
        QCOMPARE(info.featureHighlights.at(1).detail,
                 QStringLiteral("Pin useful clips, paste normally, or paste text without formatting."));
        QStringList privacyIds;
        for (const auto& highlight : info.privacyHighlights)
            privacyIds << highlight.id + QLatin1Char('/') + highlight.systemImage;
        QCOMPARE(privacyIds, (QStringList{"local-history/lock", "exclusions/hand.raised", "delete-controls/trash"}));
        QCOMPARE(info.privacyHighlights.at(1).detail, QStringLiteral("Exclude apps that should never be captured."));

        QStringList links;
        for (const auto& link : info.externalLinks()) {
            links << link.id + QLatin1Char('|') + link.title + QLatin1Char('|') + link.systemImage;
            // Scheme and host are checked apart, since a URL can be valid and have a scheme while
            // its host is empty.
            QVERIFY(link.url.isValid());
            QCOMPARE(link.url.scheme(), QStringLiteral("https"));
            QVERIFY(!link.url.isRelative() && !link.url.host().isEmpty());
        }
        QCOMPARE(links, (QStringList{"website|Website|globe", "privacy|Privacy Policy|hand.raised",
                                     "terms|Terms of Service|doc.text", "support|Contact Hollbeck|envelope"}));
    }

    void aboutInfoOverrideAndYear()
    {
        // An explicit empty bundle is needed: the provider's default would report the version of
        // the running build.
        const BundleAppVersionProvider emptyBundle{AppBundle{}};
        const AppAboutInfoProvider plain(emptyBundle, std::nullopt, 2030);
        QCOMPARE(plain.info().versionLabel, QStringLiteral("v0.0 dev"));
        // The override replaces the whole label, so no "v" prefix or build number is added to it.
        const AppAboutInfoProvider overridden(emptyBundle, QStringLiteral("Preview 7"), 2032);
        const AppAboutInfo info = overridden.info();
        QCOMPARE(info.versionLabel, QStringLiteral("Preview 7"));
        QVERIFY(info.copyright.contains(QStringLiteral("2032")));
        QVERIFY(!info.copyright.contains(QStringLiteral("2030")));
        // A second call must give an equal value, so asking for the information changes nothing in
        // the provider.
        QCOMPARE(overridden.info(), info);
    }
};

// Nothing here needs a window, so a QCoreApplication is enough and the tests run without a
// display.
QTEST_GUILESS_MAIN(TestAppIdentity)
#include "TestAppIdentity.moc"
