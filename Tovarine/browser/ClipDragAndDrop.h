#pragma once

#include "model/Identifiers.h"

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDropEvent;
class QObject;

// Dragging clips inside the studio: a row's drag carries only the clip's id, as a
// format of our own, readable only by this process. Other X clients see the format
// listed during the drag but get no bytes for it, and a drag from any of them, even
// one offering the same format, is refused: only this process reorders or files clips.
namespace tovarine {

/// "com.hollbeck.tovarine.clip-id".
const QString& clipIDContentType();
/// The formats every clip drop target accepts: `clipIDContentType()` alone.
const QStringList& clipDropContentTypes();

/// The drag content of one clip: lists `clipIDContentType()` and nothing else. The
/// bytes (the id's 36-character upper-case text in UTF-8, made once) are read through
/// `clipIDBytes()`; `data()`, which serves other X clients, gives nothing.
class ClipDragMimeData final : public QMimeData {
    Q_OBJECT

public:
    explicit ClipDragMimeData(const ClipID& clipID);

    const QByteArray& clipIDBytes() const { return m_bytes; }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    const QByteArray m_bytes;
};

/// The drag content a result row starts its drag with; the drag takes ownership.
QMimeData* makeDragItemProvider(const ClipID& clipID);

/// Whether a drag entering, moving over or dropped on a target is one of ours: started
/// in this process and carrying a `ClipDragMimeData`. Drag-enter, drag-move and drop
/// handlers all decide with this.
bool isClipDrag(const QDropEvent& event);

/// For a drop handler: whether the drop is accepted (`isClipDrag`), answered at once.
/// When the dropped bytes name a clip, `action` runs with its id on a later turn of the
/// main thread, once, and never once `target` is gone; bytes that name no clip are
/// accepted and then ignored. Main thread only.
bool loadDroppedClipID(const QDropEvent& event, QObject* target, std::function<void(const ClipID&)> action);

/// The clip a drop's bytes name: strict UTF-8, then a 36-character UUID text in
/// either case; none otherwise.
std::optional<ClipID> decodeDroppedClipID(const QByteArray& data);

} // namespace tovarine
