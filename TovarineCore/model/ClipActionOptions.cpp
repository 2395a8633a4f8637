/*
 * Builds the states that tell whether a clip can be opened, saved or shared. Each full constructor
 * passes its error message through one redaction helper before storing it, while the unavailable()
 * functions return the default-constructed state.
 */
#include "model/ClipActionOptions.h"

#include "foundation/TextRedaction.h"

namespace tovarine {

namespace {

// An absent message stays absent, so "no error" remains distinct from an empty error text.
std::optional<QString> redacted(const std::optional<QString>& message)
{
    return message ? std::optional<QString>(redactSensitiveText(*message)) : std::nullopt;
}

} // namespace

// Redaction happens at construction, not on later assignment, so raw error text should come in
// through this constructor.
OpenInOptionsViewState::OpenInOptionsViewState(std::optional<ClipID> clipID,
                                               std::optional<OpenInApplicationViewState> defaultApplication,
                                               QList<OpenInApplicationViewState> alternateApplications,
                                               bool canChooseOtherApplication,
                                               const std::optional<QString>& errorMessage)
    : clipID(std::move(clipID))
    , defaultApplication(std::move(defaultApplication))
    , alternateApplications(std::move(alternateApplications))
    , canChooseOtherApplication(canChooseOtherApplication)
    , errorMessage(redacted(errorMessage))
{
}

// Depends on the default application alone, so a label can name one even when isEnabled() is false
// for lack of a clip.
QString OpenInOptionsViewState::primaryLabel() const
{
    return defaultApplication ? QStringLiteral("Open in ") + defaultApplication->displayName
                              : QStringLiteral("Open in");
}

OpenInOptionsViewState OpenInOptionsViewState::unavailable()
{
    // One shared constant is built on first use; callers get a copy they may change freely.
    static const OpenInOptionsViewState state;
    return state;
}

ClipSaveOptionsViewState::ClipSaveOptionsViewState(std::optional<ClipID> clipID, std::optional<ClipKind> kind,
                                                   const std::optional<QString>& errorMessage)
    : clipID(std::move(clipID))
    , kind(kind)
    , errorMessage(redacted(errorMessage))
{
}

ClipSaveOptionsViewState ClipSaveOptionsViewState::unavailable()
{
    static const ClipSaveOptionsViewState state;
    return state;
}

ClipShareOptionsViewState::ClipShareOptionsViewState(std::optional<ClipID> clipID, std::optional<ClipKind> kind,
                                                     const std::optional<QString>& errorMessage)
    : clipID(std::move(clipID))
    , kind(kind)
    , errorMessage(redacted(errorMessage))
{
}

ClipShareOptionsViewState ClipShareOptionsViewState::unavailable()
{
    static const ClipShareOptionsViewState state;
    return state;
}

} // namespace tovarine
