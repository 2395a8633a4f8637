#include "browser/ClipDragAndDrop.h"

#include <QDropEvent>
#include <QPointer>
#include <QStringDecoder>

namespace tovarine {

const QString& clipIDContentType()
{
    static const QString type = QStringLiteral("com.hollbeck.tovarine.clip-id");
    return type;
}

const QStringList& clipDropContentTypes()
{
    static const QStringList types{clipIDContentType()};
    return types;
}

ClipDragMimeData::ClipDragMimeData(const ClipID& clipID)
    : m_bytes(clipID.text().toUtf8())
{
}

QStringList ClipDragMimeData::formats() const
{
    return clipDropContentTypes();
}

bool ClipDragMimeData::hasFormat(const QString& mimeType) const
{
    return mimeType == clipIDContentType();
}

QVariant ClipDragMimeData::retrieveData(const QString&, QMetaType) const
{
    // This is the path the toolkit serves other X clients from: they get nothing.
    return {};
}

QMimeData* makeDragItemProvider(const ClipID& clipID)
{
    return new ClipDragMimeData(clipID);
}

bool isClipDrag(const QDropEvent& event)
{
    // A drag from another client has no source here, and its data is the toolkit's
    // own wrapper, never our class, whatever formats it names.
    return event.source() != nullptr && qobject_cast<const ClipDragMimeData*>(event.mimeData()) != nullptr;
}

bool loadDroppedClipID(const QDropEvent& event, QObject* target, std::function<void(const ClipID&)> action)
{
    if (!isClipDrag(event))
        return false;
    const auto* content = qobject_cast<const ClipDragMimeData*>(event.mimeData());
    const std::optional<ClipID> clipID = decodeDroppedClipID(content->clipIDBytes());
    if (!clipID || !target)
        return true;
    // Queued with the target as context: dropped unrun when the target goes first.
    QMetaObject::invokeMethod(
        target, [action = std::move(action), id = *clipID] { action(id); }, Qt::QueuedConnection);
    return true;
}

std::optional<ClipID> decodeDroppedClipID(const QByteArray& data)
{
    // A byte-order mark is kept as a character, so it makes the text no id.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return ClipID::fromText(text);
}

} // namespace tovarine
