#include "identity/AppAboutInfo.h"

#include "identity/AppBrand.h"

namespace tovarine {

namespace {

const QString kMakerName = QStringLiteral("Hollbeck Software Ltd.");
// Kept without a trailing slash, because the privacy, terms and contact links append paths that
// start with one.
const QString kSite = QStringLiteral("https://hollbeck.com/tovarine");

// The three texts are read as Latin-1, so keep them plain ASCII: a UTF-8 character typed here
// would turn into several wrong ones.
AppAboutInfo::Link link(const char* id, const char* title, const char* systemImage, const QString& url)
{
    return {QString::fromLatin1(id), QString::fromLatin1(title), QString::fromLatin1(systemImage), QUrl(url)};
}

} // namespace

// Texts that would name the Mac or its menu bar say what is true on a Linux desktop.
AppAboutInfo AppAboutInfoProvider::info() const
{
    AppAboutInfo info;
    info.appName = AppBrand::name();
    info.productDescription =
        QStringLiteral("A local-first Linux clipboard history studio for quickly finding and reusing what you copied.");
    // Only an absent override falls back to the bundle's label; an override holding an empty text
    // is still used and leaves the label empty.
    info.versionLabel = m_versionLabelOverride ? *m_versionLabelOverride : m_versionProvider.displayLabel();
    info.originStory = QStringLiteral("We built Tovarine because we kept wanting a clipboard app that felt native, "
                                      "quiet, fast, and respectful of private desktop workflows.");
    info.privacyStatement = QStringLiteral("Clipboard history stays local by default. About and support links do not "
                                           "attach clipboard contents, clip IDs, database paths, or private app data.");
    // Each entry is filled by position as id, title, detail and symbol name. All four are strings,
    // so swapped entries would still compile.
    info.featureHighlights = {
        {QStringLiteral("history-search"), QStringLiteral("Find copied work fast"),
         QStringLiteral("Search recent text, images, and files from a compact native clipboard studio."),
         QStringLiteral("magnifyingglass")},
        {QStringLiteral("reuse"), QStringLiteral("Reuse without friction"),
         QStringLiteral("Pin useful clips, paste normally, or paste text without formatting."), QStringLiteral("pin")},
        {QStringLiteral("access"), QStringLiteral("Open from anywhere"),
         QStringLiteral("Use your keyboard shortcut or the tray icon when Tovarine is running."),
         QStringLiteral("keyboard")},
    };
    info.privacyHighlights = {
        {QStringLiteral("local-history"), QStringLiteral("Local history"),
         QStringLiteral("Clipboard history stays on this computer by default."), QStringLiteral("lock")},
        {QStringLiteral("exclusions"), QStringLiteral("App exclusions"),
         QStringLiteral("Exclude apps that should never be captured."), QStringLiteral("hand.raised")},
        {QStringLiteral("delete-controls"), QStringLiteral("Delete controls"),
         QStringLiteral("Delete individual clips or clear stored history when needed."), QStringLiteral("trash")},
    };
    info.makerName = kMakerName;
    info.makerLocation = QStringLiteral("Hamburg, Germany");
    info.makerDescription =
        QStringLiteral("Hollbeck builds small, private-by-default tools for everyday desktop work.");
    info.copyright = QStringLiteral("Copyright © %1 %2 All rights reserved.").arg(m_currentYear).arg(kMakerName);
    info.website = link("website", "Website", "globe", kSite);
    info.privacyPolicy = link("privacy", "Privacy Policy", "hand.raised", kSite + QStringLiteral("/privacy"));
    info.termsOfService = link("terms", "Terms of Service", "doc.text", kSite + QStringLiteral("/terms"));
    info.support = link("support", "Contact Hollbeck", "envelope", kSite + QStringLiteral("/contact"));
    info.acknowledgementsTitle = QStringLiteral("Acknowledgements");
    info.acknowledgementsMessage = QStringLiteral("No additional acknowledgements are required for this build.");
    return info;
}

} // namespace tovarine
