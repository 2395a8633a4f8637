/*
 * Finds the desktop applications that can open a target's URLs and starts one of them, or lets the
 * user pick. A lookup turns the first URL into a cache key and asks the application registry only
 * when the process-wide cache has no entry for it, then stores the result under that key. Opening
 * either goes URL by URL through the default applications or starts one given desktop file with
 * all of them. The picker route asks on the main thread and hands the choice to the same opening
 * code. Failures leave as exceptions.
 */
#include "platform/OpenInApplicationResolver.h"

#include "HostKit/DesktopApplications.h"
#include "foundation/PrivacySafeError.h"
#include "platform/MainThread.h"

#include <QCollator>
#include <QDir>
#include <QSet>

#include <algorithm>

namespace tovarine {

namespace {

const QString kDesktopSuffix = QStringLiteral(".desktop");

// The gate for targets without a URL: callers take `first()` of the result or loop over it, so an
// empty list has to throw here.
QList<QUrl> urlsOf(const OpenInTarget& target)
{
    if (target.urls().isEmpty())
        throw PrivacySafeError::invalidState(QStringLiteral("open-in-empty-target"));
    return target.urls();
}

/// The last path component's extension: empty for none, a leading-dot name or a trailing dot.
QString pathExtension(const QString& path)
{
    // Cutting at the last slash first keeps a dot in a folder's name out of it: "docs.old/readme"
    // has no extension.
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Above 0 excludes both no dot (-1) and a leading one (0): "archive.tar.gz" gives "gz",
    // ".profile" gives nothing.
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// Brings different spellings of one location to the same URL so that `==` can compare them:
// "/usr/share/../share/a.desktop" becomes "/usr/share/a.desktop". Local paths are cleaned as text;
// symbolic links are not followed.
QUrl standardized(const QUrl& url)
{
    return url.isLocalFile() ? QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile()))
                             : url.adjusted(QUrl::NormalizePathSegments);
}

// Sorts in place by the locale's collation; being stable, it keeps items with equal names in the
// order they came in.
template <class Item, class Name> void sortByName(QList<Item>& items, Name name)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(items.begin(), items.end(),
                     [&](const Item& a, const Item& b) { return collator.compare(name(a), name(b)) < 0; });
}

} // namespace

OpenInApplicationsCache& OpenInApplicationsCache::shared()
{
    static OpenInApplicationsCache cache;
    return cache;
}

std::optional<QString> OpenInApplicationsCache::key(const QUrl& url)
{
    if (url.isLocalFile()) {
        // Lower-casing makes "a.PDF" and "b.pdf" share the entry "file:extension:pdf".
        const QString extension = pathExtension(url.path()).toLower();
        return QStringLiteral("file:extension:") + (extension.isEmpty() ? QStringLiteral("none") : extension);
    }
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty())
        return std::nullopt;
    return QStringLiteral("url:scheme:") + scheme;
}

// The entry is copied out while the lock is held, so a later `store` or `removeAll` on another
// thread does not touch what the caller got.
std::optional<OpenInResolvedApplications> OpenInApplicationsCache::value(const QString& key) const
{
    std::lock_guard lock(m_lock);
    if (const auto found = m_values.constFind(key); found != m_values.cend())
        return *found;
    return std::nullopt;
}

void OpenInApplicationsCache::store(const QString& key, const OpenInResolvedApplications& value)
{
    std::lock_guard lock(m_lock);
    m_values.insert(key, value);
}

void OpenInApplicationsCache::removeAll()
{
    std::lock_guard lock(m_lock);
    m_values.clear();
}

OpenInApplicationResolver::OpenInApplicationResolver(std::shared_ptr<hostkit::DesktopApplications> applications,
                                                     std::shared_ptr<OpenInApplicationPickerPresenting> picker)
    : m_applications(std::move(applications))
    , m_picker(std::move(picker))
{
}

OpenInApplicationViewState OpenInApplicationResolver::entry(const hostkit::DesktopApplication& application)
{
    OpenInApplicationViewState entry;
    if (!application.filePath.isEmpty())
        entry.applicationURL = QUrl::fromLocalFile(application.filePath);
    if (!application.id.isEmpty()) {
        entry.id = application.id;
        entry.bundleIdentifier = application.id;
    } else {
        // The path stands in for a missing id because `applications` tells alternates apart by
        // `id`.
        entry.id = QDir::cleanPath(application.filePath);
    }
    entry.displayName = application.displayName;
    if (entry.displayName.isEmpty()) {
        // With no file path the id is the source: "org.example.Editor.desktop" is shown as
        // "org.example.Editor".
        QString name =
            application.filePath.isEmpty() ? application.id : application.filePath.section(QLatin1Char('/'), -1);
        if (name.endsWith(kDesktopSuffix))
            name.chop(kDesktopSuffix.size());
        entry.displayName = name;
    }
    return entry;
}

OpenInResolvedApplications OpenInApplicationResolver::applications(const OpenInTarget& target)
{
    const QUrl first = urlsOf(target).first();
    const std::optional<QString> key = OpenInApplicationsCache::key(first);
    if (key) {
        if (auto cached = OpenInApplicationsCache::shared().value(*key))
            return *cached;
    }

    // No lock is held during the registry calls: two threads that miss the same key both ask, and
    // both store.
    std::optional<hostkit::DesktopApplication> found;
    QList<hostkit::DesktopApplication> all;
    if (first.isLocalFile()) {
        const QString type = m_applications->contentTypeForFileName(first.toLocalFile());
        found = m_applications->defaultForContentType(type);
        all = m_applications->allForContentType(type);
    } else {
        // Schemes are looked up as a content type of their own: "mailto" becomes
        // "x-scheme-handler/mailto".
        const QString scheme = first.scheme().toLower();
        found = m_applications->defaultForURIScheme(scheme);
        all = m_applications->allForContentType(QStringLiteral("x-scheme-handler/") + scheme);
    }

    OpenInResolvedApplications result;
    result.canChooseOtherApplication = true;
    std::optional<QUrl> defaultURL;
    if (found) {
        result.defaultApplication = entry(*found);
        if (result.defaultApplication->applicationURL)
            defaultURL = standardized(*result.defaultApplication->applicationURL);
    }
    QSet<QString> seen;
    for (const hostkit::DesktopApplication& application : std::as_const(all)) {
        OpenInApplicationViewState alternate = entry(application);
        // The default is recognised by its desktop file's location, so it is not listed a second
        // time among the alternates.
        if (defaultURL && alternate.applicationURL && standardized(*alternate.applicationURL) == *defaultURL)
            continue;
        // Of several entries with one id the first in the registry's order stays.
        if (seen.contains(alternate.id))
            continue;
        seen.insert(alternate.id);
        result.alternateApplications.append(std::move(alternate));
    }
    sortByName(result.alternateApplications,
               [](const OpenInApplicationViewState& application) { return application.displayName; });

    if (key)
        OpenInApplicationsCache::shared().store(*key, result);
    return result;
}

void OpenInApplicationResolver::open(const OpenInTarget& target,
                                     const std::optional<OpenInApplicationViewState>& application)
{
    const QList<QUrl> urls = urlsOf(target);
    if (!application) {
        for (const QUrl& url : urls) {
            if (!m_applications->launchDefaultForURI(url.toString(QUrl::FullyEncoded), nullptr))
                throw PrivacySafeError::platformFailed(QStringLiteral("open-in-default"));
        }
        return;
    }
    if (!application->applicationURL)
        throw PrivacySafeError::invalidState(QStringLiteral("open-in-missing-application-url"));
    // URIs go out percent-encoded: a space in a file name is passed as "%20".
    QStringList uris;
    for (const QUrl& url : urls)
        uris.append(url.toString(QUrl::FullyEncoded));
    // The start is reported at once, so a failed one is an error rather than a silent success.
    if (!m_applications->launchURIs(application->applicationURL->toLocalFile(), uris, nullptr))
        throw PrivacySafeError::platformFailed(QStringLiteral("open-in-default"));
}

void OpenInApplicationResolver::openWithApplicationPicker(const OpenInTarget& target)
{
    // Called for its exception alone: an empty target ends here, before the user is asked
    // anything.
    urlsOf(target);
    QList<OpenInApplicationChoice> choices;
    for (const hostkit::DesktopApplication& application : m_applications->allApplications())
        choices.append({entry(application), application.icon});
    sortByName(choices, [](const OpenInApplicationChoice& choice) { return choice.application.displayName; });
    const std::optional<OpenInApplicationViewState> chosen = askOnMainThread(choices);
    if (!chosen)
        throw PrivacySafeError::invalidState(QStringLiteral("open-in-application-picker-cancelled"));
    open(target, chosen);
}

std::optional<OpenInApplicationViewState>
OpenInApplicationResolver::askOnMainThread(const QList<OpenInApplicationChoice>& choices)
{
    std::optional<OpenInApplicationViewState> chosen;
    // Capturing by reference works because the call returns only after the lambda has run, so
    // `chosen` is set before it is read.
    runOnMainThreadAndWait([&] { chosen = m_picker->chooseApplication(choices); });
    return chosen;
}

} // namespace tovarine
