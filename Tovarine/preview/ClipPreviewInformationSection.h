#pragma once

#include "presentation/ClipPreviewViewState.h"

#include <QIcon>
#include <QWidget>

#include <optional>

namespace tovarine::hostkit {
class DesktopApplications;
}

namespace tovarine {

/// The icon of the application a clip came from, looked up once by its desktop-file
/// id; the "app" symbol when there is no id, the id is not a desktop-file id, or no
/// such application is installed. Only the icon is read: nothing is launched.
class SourceApplicationIcon final : public QWidget {
    Q_OBJECT

public:
    SourceApplicationIcon(const std::optional<QString>& bundleIdentifier, int size,
                          hostkit::DesktopApplications& applications, QWidget* parent = nullptr);

    /// The application's icon; null when the fallback symbol is drawn.
    const QIcon& icon() const { return m_icon; }
    bool showsFallback() const { return m_icon.isNull(); }

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size = 18;
    QIcon m_icon;
};

/// The information card under a preview: source, content type and the counts.
class ClipPreviewInformationSection final : public QWidget {
    Q_OBJECT

public:
    ClipPreviewInformationSection(const ClipPreviewInformationViewState& information,
                                  hostkit::DesktopApplications& applications, QWidget* parent = nullptr);

    /// The rows' titles and values, in order.
    QList<std::pair<QString, QString>> rows() const;
    /// Each row's bottom divider, in row order.
    QList<QWidget*> dividers() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tovarine
