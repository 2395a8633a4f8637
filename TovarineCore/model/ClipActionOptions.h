#pragma once

#include "model/ClipKind.h"
#include "model/Identifiers.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

// What the open-in, save and share services answer for one clip: plain values,
// compared field by field. Error messages are redacted when a value is built.
namespace tovarine {

/// What is opened: a clip's own URLs, or one file written for the clip.
class OpenInTarget final {
public:
    static OpenInTarget urlList(QList<QUrl> urls) { return OpenInTarget(std::move(urls), false); }
    static OpenInTarget temporaryFile(const QUrl& file) { return OpenInTarget({file}, true); }

    /// The list, or a one-element list holding the file.
    const QList<QUrl>& urls() const { return m_urls; }
    bool isTemporary() const { return m_isTemporary; }

    friend bool operator==(const OpenInTarget&, const OpenInTarget&) = default;

private:
    OpenInTarget(QList<QUrl> urls, bool isTemporary)
        : m_urls(std::move(urls))
        , m_isTemporary(isTemporary)
    {
    }

    QList<QUrl> m_urls;
    bool m_isTemporary;
};

/// One application that can open a clip.
struct OpenInApplicationViewState {
    /// The application's identity: its desktop-file id, or its file path when it has none.
    QString id;
    QString displayName;
    std::optional<QString> bundleIdentifier;
    /// Where the application's desktop file is.
    std::optional<QUrl> applicationURL;

    friend bool operator==(const OpenInApplicationViewState&, const OpenInApplicationViewState&) = default;
};

/// The applications that can open one target.
struct OpenInResolvedApplications {
    std::optional<OpenInApplicationViewState> defaultApplication;
    /// In menu order.
    QList<OpenInApplicationViewState> alternateApplications;
    /// Choosing any other application is offered.
    bool canChooseOtherApplication = false;

    friend bool operator==(const OpenInResolvedApplications&, const OpenInResolvedApplications&) = default;
};

/// The open-in choices for one clip.
struct OpenInOptionsViewState {
    /// The unavailable state.
    OpenInOptionsViewState() = default;
    /// A present `errorMessage` is stored redacted.
    OpenInOptionsViewState(std::optional<ClipID> clipID, std::optional<OpenInApplicationViewState> defaultApplication,
                           QList<OpenInApplicationViewState> alternateApplications, bool canChooseOtherApplication,
                           const std::optional<QString>& errorMessage);

    std::optional<ClipID> clipID;
    std::optional<OpenInApplicationViewState> defaultApplication;
    QList<OpenInApplicationViewState> alternateApplications;
    bool canChooseOtherApplication = false;
    /// Why resolving the options failed, already redacted.
    std::optional<QString> errorMessage;

    /// A clip and a default application.
    bool isEnabled() const { return clipID && defaultApplication; }
    /// "Open in " and the default application's name; "Open in" without one.
    QString primaryLabel() const;

    /// No clip, no application, no choice, no message.
    static OpenInOptionsViewState unavailable();

    friend bool operator==(const OpenInOptionsViewState&, const OpenInOptionsViewState&) = default;
};

/// Whether a clip can be saved; the kind is absent when resolving the clip failed.
struct ClipSaveOptionsViewState {
    /// The unavailable state.
    ClipSaveOptionsViewState() = default;
    /// A present `errorMessage` is stored redacted.
    ClipSaveOptionsViewState(std::optional<ClipID> clipID, std::optional<ClipKind> kind,
                             const std::optional<QString>& errorMessage);

    std::optional<ClipID> clipID;
    std::optional<ClipKind> kind;
    /// Already redacted.
    std::optional<QString> errorMessage;

    /// A clip and its kind.
    bool isEnabled() const { return clipID && kind; }

    /// No clip, no kind, no message.
    static ClipSaveOptionsViewState unavailable();

    friend bool operator==(const ClipSaveOptionsViewState&, const ClipSaveOptionsViewState&) = default;
};

/// Whether a clip can be shared; the kind is absent when resolving the clip failed.
struct ClipShareOptionsViewState {
    /// The unavailable state.
    ClipShareOptionsViewState() = default;
    /// A present `errorMessage` is stored redacted.
    ClipShareOptionsViewState(std::optional<ClipID> clipID, std::optional<ClipKind> kind,
                              const std::optional<QString>& errorMessage);

    std::optional<ClipID> clipID;
    std::optional<ClipKind> kind;
    /// Already redacted.
    std::optional<QString> errorMessage;

    /// A clip and its kind.
    bool isEnabled() const { return clipID && kind; }

    /// No clip, no kind, no message.
    static ClipShareOptionsViewState unavailable();

    friend bool operator==(const ClipShareOptionsViewState&, const ClipShareOptionsViewState&) = default;
};

/// One file to write from bytes.
struct ClipSaveDataItem {
    QByteArray data;
    /// The proposed file name, with its extension.
    QString defaultFilename;
    QString fileExtension;

    friend bool operator==(const ClipSaveDataItem&, const ClipSaveDataItem&) = default;
};

/// Existing files to copy.
struct ClipSaveFileItem {
    QList<QUrl> sourceURLs;
    /// The proposed base name, without an extension.
    QString defaultBasename;

    friend bool operator==(const ClipSaveFileItem&, const ClipSaveFileItem&) = default;
};

/// What the save presenter writes.
using ClipSaveItem = std::variant<ClipSaveDataItem, ClipSaveFileItem>;

struct ClipShareText {
    QString text;
    friend bool operator==(const ClipShareText&, const ClipShareText&) = default;
};

struct ClipShareImageData {
    QByteArray data;
    friend bool operator==(const ClipShareImageData&, const ClipShareImageData&) = default;
};

/// One item handed to the sharing picker.
using ClipShareItem = std::variant<ClipShareText, ClipShareImageData>;

} // namespace tovarine
