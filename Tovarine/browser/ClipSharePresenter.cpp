/*
 * Turns clip items into a popup menu of targets and carries out the one the user picks. `present`
 * decodes the items and finds an anchor window before it touches the old menu, then builds a new
 * one around a copy of the first item. Errors up to that point are thrown; once the menu is up,
 * the targets run from its signals, where no caller is left to catch, so they report through the
 * two handlers instead. The menu belongs to its anchor and the presenter only watches it.
 */
#include "browser/ClipSharePresenter.h"

#include "HostKit/DesktopApplications.h"
#include "HostKit/EmailComposer.h"
#include "browser/ClipSavePresenting.h"
#include "platform/PasteboardWriting.h"
#include "services/ImageSource.h"
#include "style/SymbolIcons.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>
#include <QMenu>
#include <QUrl>

namespace tovarine {

namespace {

const QString kUndecodableImage = QStringLiteral("share-undecodable-image");
const QString kEmptyItems = QStringLiteral("share-empty-items");
const QString kMissingAnchor = QStringLiteral("share-missing-anchor");
const QString kComposeEmail = QStringLiteral("share-compose-email");
const QString kEmailNullCharacter = QStringLiteral("share-email-null-character");
const QString kWriteData = QStringLiteral("save-write-data");

/// Decoded upright; a null image past the pixel limit, told from the header before any decode.
QImage decodedImage(const QByteArray& bytes)
{
    const ImageSource source(bytes);
    if (!source.reader())
        return {};
    source.reader()->setAutoTransform(true);
    return source.read();
}

// An empty array means the encoding failed; `saveAs` relies on that to stop before it asks the
// user for a file.
QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    return writer.write(image) ? bytes : QByteArray();
}

// The menu dies with its anchor, so short-lived windows such as popups, tooltips and splash
// screens are turned down.
bool canAnchor(const QWidget* widget)
{
    if (!widget || !widget->isWindow() || !widget->isVisible())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen;
}

} // namespace

QString mailtoURL(const QString& text)
{
    // Percent-encoding leaves only ASCII, so the Latin-1 conversion loses nothing. "a b&c" gives
    // "mailto:?body=a%20b%26c"; a bare "&" would end the body and begin another field.
    return QStringLiteral("mailto:?body=") + QString::fromLatin1(QUrl::toPercentEncoding(text));
}

ClipSharePresenter::ClipSharePresenter(PasteboardWriting& writer, ClipSavePresenting& saver,
                                       std::shared_ptr<hostkit::EmailComposer> email,
                                       std::shared_ptr<hostkit::DesktopApplications> applications, QObject* parent)
    : QObject(parent)
    , m_writer(writer)
    , m_saver(saver)
    , m_email(std::move(email))
    , m_applications(std::move(applications))
{
}

ClipSharePresenter::~ClipSharePresenter()
{
    // The anchor is the menu's parent, not the presenter, so Qt would not remove it here. If the
    // anchor went first, the QPointer is already null and the delete does nothing.
    delete m_menu;
}

QWidget* ClipSharePresenter::anchorFor(QWidget* given)
{
    // A given widget is taken as it is, without the `canAnchor` test, so a child widget inside a
    // window will do.
    if (given)
        return given;
    // No main window here: the active window, else any window of ours on screen.
    if (QWidget* active = QApplication::activeWindow(); canAnchor(active))
        return active;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (canAnchor(window))
            return window;
    }
    return nullptr;
}

void ClipSharePresenter::present(const QList<ClipShareItem>& items, QWidget* anchor, std::optional<QPoint> at)
{
    // Every item is decoded, though the menu acts on the first alone: one bad image anywhere
    // refuses the whole share. Until the checks below have passed, the menu and anchor of the last
    // share stay untouched.
    QList<Shareable> shareables;
    for (const ClipShareItem& item : items) {
        if (const auto* text = std::get_if<ClipShareText>(&item)) {
            shareables.append(text->text);
            continue;
        }
        QImage image = decodedImage(std::get<ClipShareImageData>(item).data);
        if (image.isNull())
            throw PrivacySafeError::invalidState(kUndecodableImage);
        shareables.append(std::move(image));
    }
    if (shareables.isEmpty())
        throw PrivacySafeError::invalidState(kEmptyItems);
    QWidget* const shownUnder = anchorFor(anchor);
    if (!shownUnder)
        throw PrivacySafeError::invalidState(kMissingAnchor);

    delete m_menu;
    // Owned by the anchor, so it never outlives the window it belongs to.
    auto* menu = new QMenu(shownUnder);
    addTargets(*menu, shareables.constFirst());
    m_menu = menu;
    m_anchor = shownUnder;
    // `popup` returns at once, unlike `exec`, so the targets run later from the event loop.
    // Without `at`, the menu opens at the anchor's lower left corner: for a widget 200 pixels
    // high, its local point (0, 200).
    menu->popup(at.value_or(shownUnder->mapToGlobal(QPoint(0, shownUnder->height()))));
}

void ClipSharePresenter::addTargets(QMenu& menu, const Shareable& item)
{
    // Each action captures its own copy of the item, because the list it came from is gone when
    // `present` returns.
    connect(menu.addAction(symbolIcon(u"doc.on.doc"), QStringLiteral("Copy")), &QAction::triggered, this,
            [this, item] { copy(item); });
    if (const auto* text = std::get_if<QString>(&item)) {
        // Counted in UTF-8 bytes, not characters: 10,000 times "é" is 20,000 bytes, over the limit
        // of 16384, so that text gets "E-mail" only through the composer.
        const bool mailtoFits = text->toUtf8().size() <= maximumMailtoBodyBytes;
        if (mailtoFits || (m_email && m_email->isAvailable())) {
            connect(menu.addAction(symbolIcon(u"envelope"), QStringLiteral("E-mail")), &QAction::triggered, this,
                    [this, text = *text] { email(text); });
        }
    }
    connect(menu.addAction(symbolIcon(u"square.and.arrow.down"), QStringLiteral("Save...")), &QAction::triggered, this,
            [this, item] { saveAs(item); });
}

void ClipSharePresenter::copy(const Shareable& item)
{
    ClipPayload payload{ClipID::random(), ClipKind::Text, {}};
    if (const auto* text = std::get_if<QString>(&item)) {
        payload.data = text->toUtf8();
        payload.plainText = *text;
    } else {
        // The upright picture, not the stored bytes, whose orientation tag other
        // applications may ignore.
        payload.kind = ClipKind::Image;
        payload.data = pngOf(std::get<QImage>(item));
    }
    // This runs inside a Qt signal, which an exception must not leave, so the writer's error is
    // handed on here.
    try {
        m_writer.write(payload, false);
    } catch (const PrivacySafeError& error) {
        fail(error);
    }
}

void ClipSharePresenter::email(const QString& text)
{
    // Neither a bus string nor a command line carries U+0000: refused whole, never cut there.
    if (text.contains(QChar::Null)) {
        fail(PrivacySafeError::invalidState(kEmailNullCharacter));
        return;
    }
    if (m_email && m_email->isAvailable()) {
        m_email->compose(text, this, [this](hostkit::EmailComposer::Outcome outcome) {
            // Only `Failed` is reported; any other outcome ends quietly.
            if (outcome == hostkit::EmailComposer::Outcome::Failed)
                fail(PrivacySafeError::platformFailed(kComposeEmail));
        });
        return;
    }
    // Checked again: the portal may have gone since the menu was built.
    if (text.toUtf8().size() > maximumMailtoBodyBytes || !m_applications ||
        !m_applications->launchDefaultForURI(mailtoURL(text), nullptr))
        fail(PrivacySafeError::platformFailed(kComposeEmail));
}

void ClipSharePresenter::saveAs(const Shareable& item)
{
    ClipSaveDataItem save;
    if (const auto* text = std::get_if<QString>(&item)) {
        save = {text->toUtf8(), QStringLiteral("Clip.txt"), QStringLiteral("txt")};
    } else {
        save = {pngOf(std::get<QImage>(item)), QStringLiteral("Clip.png"), QStringLiteral("png")};
        // Checked before the saver is called, so the user is never asked to place a picture that
        // could not be encoded.
        if (save.data.isEmpty()) {
            fail(PrivacySafeError::platformFailed(kWriteData));
            return;
        }
    }
    // The saver outlives the presenter and may finish after it is gone, so the callback tests
    // `guard` before it touches a member. An absent error covers both a finished and a cancelled
    // save, and neither is passed on.
    m_saver.save(save,
                 [this, guard = QPointer<ClipSharePresenter>(this)](const std::optional<PrivacySafeError>& error) {
                     if (guard && error && m_saveFailureHandler)
                         m_saveFailureHandler(*error);
                 });
}

void ClipSharePresenter::fail(const PrivacySafeError& error) const
{
    if (m_failureHandler)
        m_failureHandler(error);
}

} // namespace tovarine
