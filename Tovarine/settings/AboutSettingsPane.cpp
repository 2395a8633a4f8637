#include "settings/AboutSettingsPane.h"

#include "settings/AboutInfoSection.h"
#include "settings/AdaptiveGridLayout.h"
#include "settings/SettingsPaneStyle.h"
#include "style/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tovarine {

namespace {

using namespace settingsstyle;

constexpr int kAppIconSize = 58;
constexpr qreal kAppIconCornerRadius = 12;
// The least width of a link column, not a fixed one: with the spacing of 8, two columns need 150 +
// 8 + 150 = 308 pixels, and three need 466.
constexpr int kLinkColumnWidth = 150;
constexpr int kLinkSpacing = 8;

/// A body text of a card: small, secondary, wrapping.
QLabel* cardText(const QString& text, TextStyle style, QWidget* parent)
{
    return makeText(text, style, std::nullopt, PaletteColor::Secondary, true, parent);
}

/// A button of the links grid or "Show Welcome Again": text and symbol across the full width.
QPushButton* wideButton(const QString& text, const QString& symbol, QWidget* parent)
{
    QPushButton* button = makeSymbolButton(symbol, text, SymbolButtonSize::Regular, parent);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A push button centres its label; these start theirs at the leading edge.
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; }"));
    return button;
}

// Makes a bare widget with a vertical layout and no margins, since the card around it already has
// its inset. The layout comes back through `layout`, which must not be null; the holder owns it,
// so callers only fill it.
QWidget* column(QWidget* parent, int spacing, QVBoxLayout** layout)
{
    auto* holder = new QWidget(parent);
    *layout = new QVBoxLayout(holder);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return holder;
}

} // namespace

// `info` is only read while the pane is built and no reference to it is kept, so it need not
// outlive the constructor. Each callback may be empty; its button then does nothing.
AboutSettingsPane::AboutSettingsPane(std::function<void(const QUrl&)> openURL, const AppAboutInfo& info,
                                     std::function<void()> showFeedback, std::function<void()> showOnboarding,
                                     QWidget* parent)
    : QWidget(parent)
    , m_openURL(std::move(openURL))
    , m_showFeedback(std::move(showFeedback))
    , m_showOnboarding(std::move(showOnboarding))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ArrowlessScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll"));
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("content"));
    QVBoxLayout* stack = makePaneColumn(content);

    stack->addWidget(makeHeader(info));

    stack->addWidget(new AboutInfoSection(QStringLiteral("Why We Built It"), QStringLiteral("sparkle"),
                                          cardText(info.originStory, TextStyle::Subheadline, content), content));
    stack->addWidget(new AboutInfoSection(QStringLiteral("Privacy"), QStringLiteral("lock.shield"),
                                          cardText(info.privacyStatement, TextStyle::Subheadline, content), content));

    QVBoxLayout* highlightsLayout = nullptr;
    // One line per highlight. With none, the card below still appears, holding just its heading.
    QWidget* highlights = column(content, 10, &highlightsLayout);
    for (const AppAboutInfo::FeatureHighlight& highlight : info.featureHighlights) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        // Top alignment keeps the symbol beside the title when the detail text wraps over several
        // lines.
        line->addWidget(makeSymbolLabel(highlight.systemImage, 16, PaletteColor::Secondary, highlights), 0,
                        Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(makeText(highlight.title, TextStyle::Subheadline, QFont::DemiBold, PaletteColor::Primary,
                                  false, highlights));
        texts->addWidget(cardText(highlight.detail, TextStyle::Caption, highlights));
        line->addLayout(texts, 1);
        highlightsLayout->addLayout(line);
    }
    stack->addWidget(new AboutInfoSection(QStringLiteral("What It Helps With"),
                                          QStringLiteral("sparkles.rectangle.stack"), highlights, content));

    QVBoxLayout* makerLayout = nullptr;
    QWidget* maker = column(content, 4, &makerLayout);
    makerLayout->addWidget(
        makeText(info.makerName, TextStyle::Subheadline, QFont::DemiBold, PaletteColor::Primary, false, maker));
    makerLayout->addWidget(
        makeText(info.makerLocation, TextStyle::Caption, std::nullopt, PaletteColor::Secondary, false, maker));
    makerLayout->addWidget(cardText(info.makerDescription, TextStyle::Caption, maker));
    stack->addWidget(new AboutInfoSection(QStringLiteral("Made By"), QStringLiteral("building.2"), maker, content));

    // makeLinks, like makeWelcome and makeAcknowledgements, parents its widget to the pane; the
    // card then takes it over as its content.
    stack->addWidget(new AboutInfoSection(QStringLiteral("Links"), QStringLiteral("link"), makeLinks(info), content));
    stack->addWidget(
        new AboutInfoSection(QStringLiteral("Welcome"), QStringLiteral("sparkles"), makeWelcome(), content));
    stack->addWidget(new AboutInfoSection(info.acknowledgementsTitle, QStringLiteral("heart.text.square"),
                                          makeAcknowledgements(info), content));

    QLabel* copyright =
        makeText(info.copyright, TextStyle::Caption, std::nullopt, PaletteColor::Tertiary, true, content);
    copyright->setObjectName(QStringLiteral("copyright"));
    copyright->setAlignment(Qt::AlignHCenter);
    copyright->setContentsMargins(0, 2, 0, 0);
    stack->addWidget(copyright);
    finishPaneColumn(stack);

    // Set once the column is filled, so the scroll area sees the complete layout when it first
    // sizes the content.
    scroll->setWidget(content);
    // Brings the button and message to the initial hidden state; until this call the button has
    // neither text nor icon.
    renderAcknowledgements();
}

QWidget* AboutSettingsPane::makeHeader(const AppAboutInfo& info)
{
    auto* header = new SettingsCard(this);
    header->setObjectName(QStringLiteral("header"));
    // Read as one element: the name, the description and the version.
    header->setAccessibleName(info.appName + QStringLiteral(", ") + info.productDescription +
                              QStringLiteral(", Version ") + info.versionLabel);
    auto* layout = new QHBoxLayout;
    layout->setSpacing(14);
    auto* icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setFixedSize(kAppIconSize, kAppIconSize);
    // Size and radius are in logical pixels; the ratio tells how many device pixels each one
    // covers, for example 116 across for the 58 at a ratio of 2.
    icon->setPixmap(roundedAppIcon(kAppIconSize, kAppIconCornerRadius, devicePixelRatioF()));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    QLabel* name = makeText(info.appName, TextStyle::Title, QFont::DemiBold, PaletteColor::Primary, false, header);
    name->setObjectName(QStringLiteral("appName"));
    texts->addWidget(name);
    texts->addWidget(cardText(info.productDescription, TextStyle::Subheadline, header));
    QLabel* version =
        makeText(info.versionLabel, TextStyle::Caption, QFont::DemiBold, PaletteColor::Secondary, false, header);
    version->setObjectName(QStringLiteral("version"));
    // The label shows the bare version, so the word is added for screen readers.
    version->setAccessibleName(QStringLiteral("Version ") + info.versionLabel);
    texts->addWidget(version);
    layout->addLayout(texts, 1);
    header->setCardLayout(layout);
    return header;
}

// Feedback follows the external links as the grid's last cell, and the order of externalLinks() is
// the order on screen: with four links in two columns, Feedback stands alone in a third row.
QWidget* AboutSettingsPane::makeLinks(const AppAboutInfo& info)
{
    auto* links = new QWidget(this);
    links->setObjectName(QStringLiteral("links"));
    auto* grid = new AdaptiveGridLayout(kLinkColumnWidth, kLinkSpacing, kLinkSpacing, links);
    for (const AppAboutInfo::Link& link : info.externalLinks()) {
        QPushButton* button = wideButton(link.title, link.systemImage, links);
        // Copied, because `link` ends with the loop pass while the click handler lives as long as
        // the button.
        const QUrl url = link.url;
        connect(button, &QPushButton::clicked, this, [this, url] {
            if (m_openURL)
                m_openURL(url);
        });
        grid->addWidget(button);
    }
    QPushButton* feedback =
        wideButton(QStringLiteral("Feedback"), QStringLiteral("bubble.left.and.bubble.right"), links);
    connect(feedback, &QPushButton::clicked, this, [this] {
        if (m_showFeedback)
            m_showFeedback();
    });
    grid->addWidget(feedback);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The grid grows taller as it gets narrower, for example when two columns fall to one, so the
    // policy marks the height as depending on the width.
    policy.setHeightForWidth(true);
    links->setSizePolicy(policy);
    return links;
}

QWidget* AboutSettingsPane::makeWelcome()
{
    QVBoxLayout* layout = nullptr;
    QWidget* welcome = column(this, 8, &layout);
    layout->addWidget(cardText(QStringLiteral("Reopen the welcome walkthrough to review privacy basics, confirm your "
                                              "shortcut, and try the tray icon access path again."),
                               TextStyle::Caption, welcome));
    QPushButton* again = wideButton(QStringLiteral("Show Welcome Again"), QStringLiteral("sparkles"), welcome);
    again->setObjectName(QStringLiteral("showWelcomeAgain"));
    connect(again, &QPushButton::clicked, this, [this] {
        if (m_showOnboarding)
            m_showOnboarding();
    });
    layout->addWidget(again);
    return welcome;
}

QWidget* AboutSettingsPane::makeAcknowledgements(const AppAboutInfo& info)
{
    QVBoxLayout* layout = nullptr;
    QWidget* acknowledgements = column(this, 8, &layout);
    m_acknowledgementsButton = new QPushButton(acknowledgements);
    m_acknowledgementsButton->setObjectName(QStringLiteral("acknowledgements"));
    // In a dialog, an auto-default button can become the one that Enter presses; turning this off
    // keeps Enter from toggling the text by accident.
    m_acknowledgementsButton->setAutoDefault(false);
    m_acknowledgementsButton->setIconSize(QSize(14, 14));
    connect(m_acknowledgementsButton, &QPushButton::clicked, this, [this] {
        // Flip first, then render, since renderAcknowledgements reads the flag and takes no
        // argument.
        m_isShowingAcknowledgements = !m_isShowingAcknowledgements;
        renderAcknowledgements();
    });
    layout->addWidget(m_acknowledgementsButton, 0, Qt::AlignLeft);
    m_acknowledgementsMessage = cardText(info.acknowledgementsMessage, TextStyle::Caption, acknowledgements);
    m_acknowledgementsMessage->setObjectName(QStringLiteral("acknowledgementsMessage"));
    m_acknowledgementsMessage->setAccessibleName(info.acknowledgementsMessage);
    layout->addWidget(m_acknowledgementsMessage);
    return acknowledgements;
}

// Derives the button's text, icon and accessible name and the message's visibility from the one
// flag, so they cannot disagree and a repeated call changes nothing. Both widgets must exist.
void AboutSettingsPane::renderAcknowledgements()
{
    const bool showing = m_isShowingAcknowledgements;
    const QString symbol = showing ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
    m_acknowledgementsButton->setText(showing ? QStringLiteral("Hide Acknowledgements")
                                              : QStringLiteral("Show Acknowledgements"));
    m_acknowledgementsButton->setIcon(symbolIcon(symbol));
    // Keeps the symbol's name readable on the button, beside the icon drawn from it.
    m_acknowledgementsButton->setProperty("symbol", symbol);
    m_acknowledgementsButton->setAccessibleName(showing ? QStringLiteral("Hide acknowledgements")
                                                        : QStringLiteral("Show acknowledgements"));
    // A hidden widget takes no room in its layout, so the card closes up around the button.
    m_acknowledgementsMessage->setVisible(showing);
}

} // namespace tovarine
