/*
 * Turns desktop services into plain callables: one asks for an application and gives back its
 * desktop-file path, the others show a file in the file manager. Each factory moves its shared
 * pointer into the lambda it returns, which keeps the service alive as long as the callable.
 * Choosing blocks the calling thread in the picker, while a reveal is queued on the global thread
 * pool and its result dropped.
 */
#include "settings/SettingsPaneActions.h"

#include "platform/OpenInApplicationResolver.h"
#include "preview/OpenInApplicationPickerDialog.h"

#include "HostKit/DesktopApplications.h"
#include "HostKit/FileReveal.h"

#include <QCollator>
#include <QThreadPool>

#include <algorithm>

namespace tovarine {

std::optional<QString> chooseApplicationToExclude(hostkit::DesktopApplications& applications,
                                                  OpenInApplicationPickerPresenting& picker)
{
    QList<OpenInApplicationChoice> choices;
    for (const hostkit::DesktopApplication& application : applications.allApplications())
        choices.append({OpenInApplicationResolver::entry(application), application.icon});
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that differ only in case, such as "Maps" and "maps", compare equal; the stable sort
    // leaves them in registry order.
    std::stable_sort(choices.begin(), choices.end(), [&](const auto& a, const auto& b) {
        return collator.compare(a.application.displayName, b.application.displayName) < 0;
    });
    const std::optional<OpenInApplicationViewState> chosen = picker.chooseApplication(choices);
    // A dismissed picker, a choice without a URL and a URL that is not a local file all give none.
    // The order matters, as each test reads what the one before it found.
    if (!chosen || !chosen->applicationURL || !chosen->applicationURL->isLocalFile())
        return std::nullopt;
    return chosen->applicationURL->toLocalFile();
}

ExclusionApplicationChooser makeExclusionApplicationChooser(std::shared_ptr<hostkit::DesktopApplications> applications)
{
    return [applications = std::move(applications)] {
        OpenInApplicationPickerDialog picker(QStringLiteral("Choose App to Exclude"), QStringLiteral("Add"));
        return chooseApplicationToExclude(*applications, picker);
    };
}

FileRevealAction makeBackgroundFileReveal(std::shared_ptr<hostkit::FileRevealer> revealer)
{
    return [revealer = std::move(revealer)](const QString& path) {
        // The job holds its own copies of the pointer and the path, so it may outlast the callable
        // that queued it.
        QThreadPool::globalInstance()->start([revealer, path] { revealer->reveal(path, nullptr); });
    };
}

FileRevealAction makeDesktopFileReveal(std::shared_ptr<hostkit::DesktopApplications> applications)
{
    // The revealer's fallback must outlive it: both travel together.
    struct Owner final : hostkit::FileRevealer {
        explicit Owner(std::shared_ptr<hostkit::DesktopApplications> fallback)
            : applications(std::move(fallback))
            , revealer(hostkit::createFileRevealer(*applications))
        {
        }
        bool reveal(const QString& path, QString* error) override { return revealer->reveal(path, error); }

        // Must stay declared before `revealer`: members are built in this order, so the registry
        // is there when the revealer is created from it, and destroyed in reverse, so the revealer
        // goes first.
        std::shared_ptr<hostkit::DesktopApplications> applications;
        std::unique_ptr<hostkit::FileRevealer> revealer;
    };
    return makeBackgroundFileReveal(std::make_shared<Owner>(std::move(applications)));
}

} // namespace tovarine
