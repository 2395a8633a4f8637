#pragma once

#include "identity/AppAboutInfo.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tovarine {

/// The About pane: the application's identity, the About texts in titled cards,
/// the maker's links with Feedback, "Show Welcome Again", and the
/// acknowledgements, shown only while asked for. Scrolls when taller than its
/// space. Whether the acknowledgements show lives as long as the pane.
class AboutSettingsPane final : public QWidget {
    Q_OBJECT

public:
    AboutSettingsPane(std::function<void(const QUrl&)> openURL, const AppAboutInfo& info,
                      std::function<void()> showFeedback, std::function<void()> showOnboarding,
                      QWidget* parent = nullptr);

private:
    QWidget* makeHeader(const AppAboutInfo& info);
    QWidget* makeLinks(const AppAboutInfo& info);
    QWidget* makeWelcome();
    QWidget* makeAcknowledgements(const AppAboutInfo& info);
    void renderAcknowledgements();

    const std::function<void(const QUrl&)> m_openURL;
    const std::function<void()> m_showFeedback;
    const std::function<void()> m_showOnboarding;
    bool m_isShowingAcknowledgements = false;
    QPushButton* m_acknowledgementsButton = nullptr;
    QLabel* m_acknowledgementsMessage = nullptr;
};

} // namespace tovarine
