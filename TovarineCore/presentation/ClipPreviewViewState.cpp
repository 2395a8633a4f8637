/*
 * Maps each state of a clip's preview content to what the preview shows: a header, optional facts
 * about the clip and one body. The content's type picks the case; cases with metadata get their
 * header from it, while a clip that cannot be found and an empty selection get fixed texts. Only
 * the full text is handed on for counting, so a shortened preview shows no counts that would cover
 * just a part.
 */
#include "presentation/ClipPreviewViewState.h"

#include "model/TextRules.h"
#include "presentation/ClipDisplayTitle.h"

#include <QTextBoundaryFinder>

namespace tovarine {

namespace {

using Body = ClipPreviewViewState::Body;

// Word segments holding a letter or a digit: punctuation and spaces are segments too.
qsizetype countWords(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype count = 0;
    qsizetype start = 0;
    // Each boundary closes the segment begun at the previous one, and -1 ends the text. "Hello,
    // world" splits into "Hello", ",", a space and "world", which counts as 2; an empty text
    // counts as 0.
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        const QString segment = text.mid(start, next - start);
        start = next;
        // Tested by whole code points, since a letter stored as a surrogate pair would not be
        // recognised from its halves.
        for (const char32_t scalar : segment.toUcs4()) {
            if (QChar::isLetterOrNumber(scalar)) {
                ++count;
                // One letter or digit is enough; going on would count a segment once per letter.
                break;
            }
        }
    }
    return count;
}

QString loadingMessage(const ClipMetadata& clip)
{
    // An image with known facts shows its title while it loads, for example "Image: 1200x800", so
    // the user learns something before the picture arrives.
    if (clip.kind == ClipKind::Image && clip.imageMetadata && clip.imageMetadata->hasDisplayableValue())
        return displayTitle(clip);
    return QStringLiteral("Preparing preview...");
}

// The text serves only the counts in the information; what is displayed comes from the body. A
// prompt is labelled "Prompt" instead of by its kind, while the kind itself is passed on unchanged
// beside the label.
ClipPreviewViewState withHeader(const ClipMetadata& clip, const std::optional<QString>& text, Body::Value body)
{
    return {clip.id,
            displayTitle(clip),
            clip.isPrompt ? QStringLiteral("Prompt") : displayName(clip.kind),
            clip.kind,
            clip.category,
            clip.createdAt,
            clip.sourceApplication ? clip.sourceApplication->localizedName : std::nullopt,
            clip.pinnedAt.has_value(),
            ClipPreviewInformationViewState::of(clip, text),
            {std::move(body)}};
}

// A header without kind, category, time, source or information.
ClipPreviewViewState withoutClipFacts(std::optional<ClipID> clipID, const char* title, const char* subtitle,
                                      Body::Value body)
{
    // The values go by position, and several neighbours are the same empty optional, so a change
    // in the order of the fields must be followed here by hand.
    return {std::move(clipID),
            QString::fromLatin1(title),
            QString::fromLatin1(subtitle),
            std::nullopt,
            std::nullopt,
            std::nullopt,
            std::nullopt,
            false,
            std::nullopt,
            {std::move(body)}};
}

// The texts are read as Latin-1, so the literals passed in must keep to ASCII: a UTF-8 character
// beyond it would come out as several wrong ones.
Body::Value placeholder(const char* title, const char* message, const char* systemImage)
{
    return Body::Placeholder{QString::fromLatin1(title), QString::fromLatin1(message),
                             QString::fromLatin1(systemImage)};
}

} // namespace

ClipPreviewInformationViewState::Source ClipPreviewInformationViewState::Source::unknown()
{
    return {QStringLiteral("Unknown"), std::nullopt};
}

ClipPreviewInformationViewState::Source ClipPreviewInformationViewState::Source::of(const ClipMetadata& clip)
{
    if (!clip.sourceApplication)
        return unknown();
    const QString name = text::trimmed(clip.sourceApplication->localizedName.value_or(QString()));
    // A blank name shows as "Unknown" but keeps the application's identifier, unlike a clip with
    // no source, which has neither.
    return {name.isEmpty() ? QStringLiteral("Unknown") : name, clip.sourceApplication->bundleIdentifier};
}

ClipPreviewInformationViewState ClipPreviewInformationViewState::of(const ClipMetadata& clip,
                                                                    const std::optional<QString>& text)
{
    ClipPreviewInformationViewState information{Source::of(clip), displayName(clip.kind), std::nullopt, std::nullopt};
    // Without a text both counts stay unset, which differs from an empty text, whose word count is
    // 0.
    if (text) {
        information.characterCount = text::graphemeCount(*text);
        information.wordCount = countWords(*text);
    }
    return information;
}

ClipPreviewViewState ClipPreviewViewState::noSelection()
{
    // Built on the first call and kept; each caller gets a copy.
    static const ClipPreviewViewState state =
        withoutClipFacts(std::nullopt, "No Clip Selected", "Choose a clip to preview it.", Body::NoSelection{});
    return state;
}

ClipPreviewViewState ClipPreviewViewState::of(const ClipPreviewContent& content)
{
    using Content = ClipPreviewContent;
    return std::visit(
        [](const auto& c) -> ClipPreviewViewState {
            using Case = std::decay_t<decltype(c)>;
            // Each branch is compiled only for its own case, which lets it use members that the
            // other cases lack.
            if constexpr (std::is_same_v<Case, Content::Loading>) {
                const bool isImage = c.metadata.kind == ClipKind::Image;
                return withHeader(c.metadata, std::nullopt,
                                  Body::Loading{loadingMessage(c.metadata),
                                                isImage ? QStringLiteral("photo") : QStringLiteral("doc.text")});
            } else if constexpr (std::is_same_v<Case, Content::TextPreview>) {
                // The notice is appended to the displayed text alone, and the missing second
                // argument keeps the counts unset even when the preview was not truncated.
                return withHeader(c.metadata, std::nullopt,
                                  Body::Text{c.isTruncated ? c.text + truncationNotice() : c.text});
            } else if constexpr (std::is_same_v<Case, Content::Text>) {
                return withHeader(c.metadata, c.text, Body::Text{c.text});
            } else if constexpr (std::is_same_v<Case, Content::ImagePreview>) {
                return withHeader(c.metadata, std::nullopt, Body::ImagePreview{c.data});
            } else if constexpr (std::is_same_v<Case, Content::Image>) {
                return withHeader(c.metadata, std::nullopt, Body::Image{c.data});
            } else if constexpr (std::is_same_v<Case, Content::Group>) {
                return withHeader(c.metadata, std::nullopt, Body::Group{c.items});
            } else if constexpr (std::is_same_v<Case, Content::Deleted>) {
                return withHeader(
                    c.metadata, std::nullopt,
                    placeholder("Clip Deleted", "This clip has been removed from active history.", "trash"));
            } else if constexpr (std::is_same_v<Case, Content::MissingPayload>) {
                // With metadata the clip is still known and keeps its usual header; without it
                // only the id is left, so the header too says that the clip was not found.
                if (c.metadata)
                    return withHeader(*c.metadata, std::nullopt,
                                      placeholder("Preview Unavailable", "The stored payload is no longer available.",
                                                  "exclamationmark.triangle"));
                return withoutClipFacts(
                    c.id, "Preview Unavailable", "The selected clip could not be found.",
                    placeholder("Clip Not Found", "The selected clip is no longer in history.", "questionmark.folder"));
            } else {
                // A case newly added to the content stops the build here instead of being shown as
                // unsupported.
                static_assert(std::is_same_v<Case, Content::Unsupported>);
                return withHeader(c.metadata, std::nullopt,
                                  placeholder("Preview Not Supported",
                                              "This clip type can still be copied, pinned, or deleted.", "eye.slash"));
            }
        },
        content.value);
}

} // namespace tovarine
