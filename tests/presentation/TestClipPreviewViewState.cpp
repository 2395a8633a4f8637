/*
 * Checks how ClipPreviewViewState::of() turns preview content into what a preview shows: a body, a
 * title, header facts and an information block. The contents table supplies content with its clip
 * metadata; contents() compares body and counts with the row and the other fields with the clip
 * itself. The remaining tests cover prompts and odd source names, then the states that have no
 * clip metadata to draw on.
 */
#include "presentation/ClipDisplayTitle.h"
#include "presentation/ClipPreviewViewState.h"

#include "support/ClipFixture.h"

#include <QTest>

using namespace tovarine;

namespace {

using Body = ClipPreviewViewState::Body;
using Content = ClipPreviewContent;

// Must not be pinned, and the same goes for imageClip(), because contents() expects isPinned to be
// false in each row. header() sets pinnedAt on its own copy.
ClipMetadata textClip()
{
    ClipMetadata clip = test::makeClip(10, ClipKind::Text, QStringLiteral("Stored"));
    clip.sourceApplication = SourceApplication{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
    return clip;
}

ClipMetadata imageClip(std::optional<ClipImageMetadata> facts, std::optional<QString> friendly = std::nullopt)
{
    ClipMetadata clip = test::makeClip(10, ClipKind::Image, QStringLiteral("Stored"));
    clip.imageMetadata = facts;
    clip.friendlyTitle = friendly;
    return clip;
}

// The texts are read as Latin-1, so arguments should stay within it. The outer braces wrap the
// placeholder in a Body.
Body placeholder(const char* title, const char* message, const char* systemImage)
{
    return {
        Body::Placeholder{QString::fromLatin1(title), QString::fromLatin1(message), QString::fromLatin1(systemImage)}};
}

} // namespace

class TestClipPreviewViewState final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void contents_data()
    {
        QTest::addColumn<ClipPreviewContent>("content");
        QTest::addColumn<Body>("body");
        // Counts are expected for Content::Text alone. A text preview has none, even when it is
        // not truncated, and neither do images, groups or placeholders.
        QTest::addColumn<std::optional<qsizetype>>("characters");
        QTest::addColumn<std::optional<qsizetype>>("words");

        const ClipMetadata text = textClip();
        const std::optional<qsizetype> none;
        // Far too short to be a complete image, so building the state must pass the bytes on
        // without decoding them.
        const QByteArray bytes("\x89PNG", 4);
        // Three emoji held together by two zero-width joiners: five code points and eight UTF-16
        // units, but one character to the reader.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");

        QTest::newRow("loading text") << Content{Content::Loading{text}}
                                      << Body{Body::Loading{QStringLiteral("Preparing preview..."),
                                                            QStringLiteral("doc.text")}}
                                      << none << none;
        // With no facts the title would be a bare "Image", so the general loading text is used
        // instead. The next row expects the same when facts are present but empty.
        QTest::newRow("loading image without facts")
            << Content{Content::Loading{imageClip(std::nullopt)}}
            << Body{Body::Loading{QStringLiteral("Preparing preview..."), QStringLiteral("photo")}} << none << none;
        QTest::newRow("loading image with empty facts")
            << Content{Content::Loading{imageClip(ClipImageMetadata{})}}
            << Body{Body::Loading{QStringLiteral("Preparing preview..."), QStringLiteral("photo")}} << none << none;
        // One known fact is enough to replace the general text: 2048 / 1024 = 2 gives "Image (2
        // KB)".
        QTest::newRow("loading image with bytes only")
            << Content{Content::Loading{imageClip(ClipImageMetadata{std::nullopt, std::nullopt, 2048})}}
            << Body{Body::Loading{QStringLiteral("Image (2 KB)"), QStringLiteral("photo")}} << none << none;
        // The friendly title wins here although all three facts are known.
        QTest::newRow("loading named image")
            << Content{Content::Loading{imageClip(ClipImageMetadata{1, 1, 1}, QStringLiteral("Logo"))}}
            << Body{Body::Loading{QStringLiteral("Logo"), QStringLiteral("photo")}} << none << none;
        // The notice becomes part of the body text, set off by a blank line.
        QTest::newRow("truncated text preview")
            << Content{Content::TextPreview{text, QStringLiteral("Hello"), true}}
            << Body{Body::Text{QStringLiteral("Hello\n\nPreview truncated for fast browsing.")}} << none << none;
        QTest::newRow("whole text preview") << Content{Content::TextPreview{text, QStringLiteral("Hello"), false}}
                                            << Body{Body::Text{QStringLiteral("Hello")}} << none << none;
        // Empty text was still counted, so both counts are zero rather than absent.
        QTest::newRow("empty text") << Content{Content::Text{text, QString()}} << Body{Body::Text{QString()}}
                                    << std::optional<qsizetype>(0) << std::optional<qsizetype>(0);
        // 5 letters, a comma, a space, 5 letters and an exclamation mark make 13 characters.
        // Punctuation adds no words.
        QTest::newRow("two words") << Content{Content::Text{text, QStringLiteral("Hello, world!")}}
                                   << Body{Body::Text{QStringLiteral("Hello, world!")}} << std::optional<qsizetype>(13)
                                   << std::optional<qsizetype>(2);
        // The apostrophe does not split "It's", the digits count as a word and the dashes do not,
        // which leaves It's, 2026 and ok. Spaces and punctuation bring the characters to 16.
        QTest::newRow("digits and an apostrophe") << Content{Content::Text{text, QStringLiteral("It's 2026 -- ok.")}}
                                                  << Body{Body::Text{QStringLiteral("It's 2026 -- ok.")}}
                                                  << std::optional<qsizetype>(16) << std::optional<qsizetype>(3);
        // Counting UTF-16 units would give 8 here instead of 1. With no letters or digits, the
        // word count is 0.
        QTest::newRow("family emoji") << Content{Content::Text{text, family}} << Body{Body::Text{family}}
                                      << std::optional<qsizetype>(1) << std::optional<qsizetype>(0);
        QTest::newRow("image preview") << Content{Content::ImagePreview{imageClip(std::nullopt), bytes}}
                                       << Body{Body::ImagePreview{bytes}} << none << none;
        QTest::newRow("image") << Content{Content::Image{imageClip(std::nullopt), bytes}} << Body{Body::Image{bytes}}
                               << none << none;
        const QList<GroupedClipPreviewItem> items{{GroupedClipItemID::random(), 0, ClipKind::Text,
                                                   QStringLiteral("One"), QStringLiteral("one"), std::nullopt, false}};
        // The items have to arrive in the body unchanged and in the same order.
        QTest::newRow("group") << Content{Content::Group{text, items}} << Body{Body::Group{items}} << none << none;
        QTest::newRow("deleted") << Content{Content::Deleted{text}}
                                 << placeholder("Clip Deleted", "This clip has been removed from active history.",
                                                "trash")
                                 << none << none;
        // The metadata is still known, so the header describes the clip and just the body reports
        // the loss. fixedStates() covers the same content without metadata, which gets other
        // texts.
        QTest::newRow("missing payload with metadata")
            << Content{Content::MissingPayload{text.id, text}}
            << placeholder("Preview Unavailable", "The stored payload is no longer available.",
                           "exclamationmark.triangle")
            << none << none;
        QTest::newRow("unsupported") << Content{Content::Unsupported{text}}
                                     << placeholder("Preview Not Supported",
                                                    "This clip type can still be copied, pinned, or deleted.",
                                                    "eye.slash")
                                     << none << none;
    }

    void contents()
    {
        QFETCH(ClipPreviewContent, content);
        QFETCH(Body, body);
        QFETCH(std::optional<qsizetype>, characters);
        QFETCH(std::optional<qsizetype>, words);

        const ClipPreviewViewState state = ClipPreviewViewState::of(content);
        // Each row has to carry metadata, since it is dereferenced here.
        const ClipMetadata& clip = *content.metadata();
        QCOMPARE(state.body, body);
        QCOMPARE(state.clipID, std::optional(clip.id));
        // Compared with displayTitle() rather than a literal, so the preview must show the title
        // that function gives for the same clip.
        QCOMPARE(state.title, displayTitle(clip));
        QCOMPARE(state.subtitle, std::optional(displayName(clip.kind)));
        QCOMPARE(state.kind, std::optional(clip.kind));
        QCOMPARE(state.category, std::optional(clip.category));
        QCOMPARE(state.createdAt, std::optional(clip.createdAt));
        QCOMPARE(state.isPinned, false);
        // Has to come before the lines that read through information: a failing QVERIFY leaves the
        // function, so an empty one is not dereferenced.
        QVERIFY(state.information);
        QCOMPARE(state.information->contentType, displayName(clip.kind));
        QCOMPARE(state.information->characterCount, characters);
        QCOMPARE(state.information->wordCount, words);
    }

    void header()
    {
        ClipMetadata clip = textClip();
        // The prompt mark changes the subtitle but not the content type, which goes on naming the
        // kind, here Code.
        clip.isPrompt = true;
        clip.kind = ClipKind::Code;
        clip.pinnedAt = Date::fromSecondsSince1970(20);
        // A name of spaces only is passed on as it is in sourceName, while the information block
        // shows "Unknown" and keeps the identifier.
        clip.sourceApplication = SourceApplication{QStringLiteral("org.example.Term"), QStringLiteral("  ")};
        const ClipPreviewViewState state = ClipPreviewViewState::of(Content{Content::Text{clip, QStringLiteral("x")}});
        QCOMPARE(state.subtitle, std::optional<QString>(QStringLiteral("Prompt")));
        QCOMPARE(state.information->contentType, QStringLiteral("Code"));
        QCOMPARE(state.sourceName, std::optional<QString>(QStringLiteral("  ")));
        QCOMPARE(state.information->source, (ClipPreviewInformationViewState::Source{
                                                QStringLiteral("Unknown"), QStringLiteral("org.example.Term")}));
        QVERIFY(state.isPinned);

        clip.sourceApplication = std::nullopt;
        QCOMPARE(ClipPreviewInformationViewState::of(clip, std::nullopt).source,
                 ClipPreviewInformationViewState::Source::unknown());
        // A missing identifier does not make the source unknown; the name is used, trimmed of its
        // space and newline.
        clip.sourceApplication = SourceApplication{std::nullopt, QStringLiteral(" Term\n")};
        QCOMPARE(ClipPreviewInformationViewState::of(clip, std::nullopt).source.displayName, QStringLiteral("Term"));
    }

    void fixedStates()
    {
        const ClipID id = ClipID::random();
        const ClipPreviewViewState missing =
            ClipPreviewViewState::of(Content{Content::MissingPayload{id, std::nullopt}});
        // The id is all that is known about the clip, so kind, category, dates and information
        // stay empty. Comparing the whole state catches a field that is filled by mistake.
        QCOMPARE(
            missing,
            (ClipPreviewViewState{
                id, QStringLiteral("Preview Unavailable"), QStringLiteral("The selected clip could not be found."),
                std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt,
                placeholder("Clip Not Found", "The selected clip is no longer in history.", "questionmark.folder")}));

        // Has no clip id, but still carries a title and subtitle that tell the user what to do.
        const ClipPreviewViewState none = ClipPreviewViewState::noSelection();
        QCOMPARE(none.clipID, std::nullopt);
        QCOMPARE(none.title, QStringLiteral("No Clip Selected"));
        QCOMPARE(none.subtitle, std::optional<QString>(QStringLiteral("Choose a clip to preview it.")));
        QCOMPARE(none.information, std::nullopt);
        QVERIFY(none.body.as<Body::NoSelection>());

        const ClipMetadata image = imageClip(std::nullopt);
        // Both states describe the same clip, so equality has to look at the image bytes as well
        // as the metadata.
        QVERIFY(ClipPreviewViewState::of(Content{Content::Image{image, QByteArray("a")}}) !=
                ClipPreviewViewState::of(Content{Content::Image{image, QByteArray("b")}}));
    }
};

QTEST_GUILESS_MAIN(TestClipPreviewViewState)
#include "TestClipPreviewViewState.moc"
