/*
 * Decides whether a clip can be saved or shared and builds what is handed over. Each service works
 * in two stages: options looks up the clip's kind and checks the content as cheaply as it can, and
 * saveItem or shareItems later reads the whole payload and checks again, since the clip may have
 * changed in between. Failures in both stages are thrown as coded errors; optionsOf turns them
 * into a view state for the first stage, while the second lets them reach the caller.
 */
#include "services/ClipSaveShareServices.h"

#include "foundation/PrivacySafeError.h"
#include "model/FileListPayload.h"
#include "services/ClipContentLookup.h"
#include "services/ImageSource.h"

#include <QImage>

namespace tovarine {

namespace {

// Never returning lets a function with a result end in a call to this, as saveItem does, without a
// return statement after it.
[[noreturn]] void refuse(const QString& code)
{
    throw PrivacySafeError::invalidState(code);
}

bool hasText(const ClipPayload& payload)
{
    return payload.plainText && !payload.plainText->isEmpty();
}

/// Whether the clip's text is there, read no further than its first character.
bool hasText(PayloadRepository& payloads, const ClipID& id, const QString& prefix)
{
    const PlainTextPrefix text = lookUpPlainTextPrefix(payloads, id, prefix, 1);
    return text.text && !text.text->isEmpty();
}

/// Fails as `lookUpClipContent` does for a clip without a payload, reading none of it.
void requirePayload(PayloadRepository& payloads, const ClipID& id, const QString& prefix)
{
    // The result is dropped on purpose: the call is made for the exception it throws when the
    // payload is missing.
    lookUpPlainTextPrefix(payloads, id, prefix, 0);
}

/// One decode of the full image, upright, written as PNG; none when either step fails
/// or the image is past the decode limit (the test the save and share options apply).
std::optional<QByteArray> pngData(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    const ImageSource source(data);
    if (!source.reader())
        return std::nullopt;
    // Must come before the read: the orientation stored with the image is applied while decoding,
    // so the pixels passed to the PNG encoder are already upright.
    source.reader()->setAutoTransform(true);
    const QImage image = source.read();
    if (image.isNull())
        return std::nullopt;
    return encodedImage(image, "png");
}

// The frame both options methods share. `check` either answers the clip's kind or throws, and the
// throw becomes a logged error plus a state that keeps the clip's id but has no kind. Without an
// id, `check` is not run and nothing is logged.
template <class Options, class Check>
Options optionsOf(const std::optional<ClipID>& clipID, const PrivacyLogger& logger, const QString& operation,
                  const QString& message, Check check)
{
    if (!clipID)
        return Options::unavailable();
    try {
        return Options(clipID, check(*clipID), std::nullopt);
    } catch (const std::exception& error) {
        logger.log(AppLogLevel::Error, AppLogCategory::Share, operation, message, {}, &error);
        return Options(clipID, std::nullopt, PrivacyLogger::safeDiagnosticDescription(error));
    }
}

} // namespace

// For a text clip whose id starts with "3F2A9C1B" this gives "tovarine-text-3f2a9c1b"; the
// extension is left to the caller.
QString LocalClipSaveService::suggestedBasename(ClipKind kind, const ClipID& clipID)
{
    return QStringLiteral("tovarine-") + rawValue(kind) + QLatin1Char('-') + clipID.text().left(8).toLower();
}

ClipSaveOptionsViewState LocalClipSaveService::options(const std::optional<ClipID>& clipID)
{
    return optionsOf<ClipSaveOptionsViewState>(
        clipID, m_logger, QStringLiteral("save-options"), QStringLiteral("Resolving save options failed"),
        [this](const ClipID& id) {
            // Only images and file lists are opened: a text's options need no more than its first character.
            const QString prefix = QStringLiteral("save-options");
            // A missing or deleted clip fails here, before any payload is touched.
            const ClipKind kind = lookUpClip(m_clips, id, prefix).kind;
            switch (kind) {
            case ClipKind::Text:
            case ClipKind::Link:
            case ClipKind::Code:
                if (!hasText(m_payloads, id, prefix))
                    refuse(QStringLiteral("save-options-empty-text"));
                break;
            case ClipKind::Image:
                if (!ImageSource::isDecodable(lookUpPayload(m_payloads, id, prefix).data))
                    refuse(QStringLiteral("save-options-undecodable-image"));
                break;
            case ClipKind::File:
                // The decoded list is discarded; data that is not a valid file list makes this
                // throw, which withdraws the save option.
                FileListPayload::fromData(lookUpPayload(m_payloads, id, prefix).data);
                break;
            case ClipKind::Group:
                // Comes before the refusal so that a group without a payload reports the missing
                // payload, the same order of errors as in saveItem.
                requirePayload(m_payloads, id, prefix);
                refuse(QStringLiteral("save-options-unsupported-group"));
            }
            return kind;
        });
}

ClipSaveItem LocalClipSaveService::saveItem(const ClipID& clipID)
{
    // The lookup settles missing clips and payloads first, so the cases below judge only the
    // content.
    const ClipContent content = lookUpClipContent(m_clips, m_payloads, clipID, QStringLiteral("save"));
    const ClipKind kind = content.clip.kind;
    const QString basename = suggestedBasename(kind, clipID);
    switch (kind) {
    case ClipKind::Text:
    case ClipKind::Link:
    case ClipKind::Code:
        if (!hasText(content.payload))
            refuse(QStringLiteral("save-empty-") + rawValue(kind));
        return ClipSaveDataItem{content.payload.plainText->toUtf8(), basename + QStringLiteral(".txt"),
                                QStringLiteral("txt")};
    case ClipKind::Image: {
        // Tested separately because pngData answers nothing for empty data as well, and the two
        // failures have different codes.
        if (content.payload.data.isEmpty())
            refuse(QStringLiteral("save-empty-image"));
        std::optional<QByteArray> png = pngData(content.payload.data);
        if (!png)
            refuse(QStringLiteral("save-undecodable-image"));
        return ClipSaveDataItem{std::move(*png), basename + QStringLiteral(".png"), QStringLiteral("png")};
    }
    case ClipKind::File:
        return ClipSaveFileItem{FileListPayload::fromData(content.payload.data).fileURLs(), basename};
    case ClipKind::Group:
        break;
    }
    // Only the group case breaks out of the switch to reach this; the other cases return or throw.
    refuse(QStringLiteral("save-unsupported-group"));
}

ClipShareOptionsViewState LocalClipShareService::options(const std::optional<ClipID>& clipID)
{
    return optionsOf<ClipShareOptionsViewState>(
        clipID, m_logger, QStringLiteral("share-options"), QStringLiteral("Resolving share options failed"),
        [this](const ClipID& id) {
            const QString prefix = QStringLiteral("share-options");
            const ClipKind kind = lookUpClip(m_clips, id, prefix).kind;
            if (kind == ClipKind::Text) {
                if (!hasText(m_payloads, id, prefix))
                    refuse(QStringLiteral("share-options-empty-text"));
            } else if (kind == ClipKind::Image) {
                if (!ImageSource::isDecodable(lookUpPayload(m_payloads, id, prefix).data))
                    refuse(QStringLiteral("share-options-undecodable-image"));
            } else {
                // Links, code, files and groups all end here, although the first three can be
                // saved.
                requirePayload(m_payloads, id, prefix);
                refuse(QStringLiteral("share-options-unsupported-kind"));
            }
            return kind;
        });
}

QList<ClipShareItem> LocalClipShareService::shareItems(const ClipID& clipID)
{
    const ClipContent content = lookUpClipContent(m_clips, m_payloads, clipID, QStringLiteral("share"));
    if (content.clip.kind == ClipKind::Text) {
        if (!hasText(content.payload))
            refuse(QStringLiteral("share-empty-text"));
        return {ClipShareText{*content.payload.plainText}};
    }
    if (content.clip.kind == ClipKind::Image) {
        // A header check is enough because the bytes are passed on without re-encoding. Empty data
        // fails it too, so sharing has no separate code for an empty image.
        if (!ImageSource::isDecodable(content.payload.data))
            refuse(QStringLiteral("share-undecodable-image"));
        return {ClipShareImageData{content.payload.data}};
    }
    refuse(QStringLiteral("share-unsupported-kind"));
}

ClipSaveItem NoopClipSaveService::saveItem(const ClipID&)
{
    refuse(QStringLiteral("save-unavailable"));
}

} // namespace tovarine
