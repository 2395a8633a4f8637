#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// A centred symbol, title and description standing in for an empty list.
namespace tovarine {

class EmptyStateView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumDescriptionWidth = 360;

    EmptyStateView(const QString& title, const QString& systemImage, const QString& description,
                   QWidget* parent = nullptr);

    void setContent(const QString& title, const QString& systemImage, const QString& description);
    /// A button under the description that runs `action`; with the keyboard it takes
    /// Return as well as Space.
    QPushButton* setAction(const QString& title, std::function<void()> action);
    QPushButton* actionButton() const { return m_action; }

    QLabel* symbolLabel() const { return m_symbol; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }
    const QString& systemImage() const { return m_systemImage; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyStyle();

    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_description;
    QPushButton* m_action = nullptr;
    QString m_systemImage;
};

} // namespace tovarine
