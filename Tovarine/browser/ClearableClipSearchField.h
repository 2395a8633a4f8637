#pragma once

#include "browser/KeyboardSearchField.h"

#include <QWidget>

#include <functional>

class QToolButton;

namespace tovarine {

/// The results pane's search field: a `KeyboardSearchField` followed by a clear button
/// shown while the text is not empty (a lone space included), 30 points high. Each
/// edit first writes the query (`writeText`), then reports it (`onTextChange`); the
/// clear button does the same with "". Main thread only.
class ClearableClipSearchField final : public QWidget {
    Q_OBJECT

public:
    ClearableClipSearchField(std::function<void(const QString&)> writeText,
                             std::function<void(const QString&)> onTextChange, SearchFieldActions actions,
                             QWidget* parent = nullptr);

    /// The query as the model holds it; the field follows when it differs (a query
    /// reset elsewhere empties the visible field).
    void setText(const QString& text);
    QString text() const;
    /// The studio's focus request counter: each value not seen before asks for the
    /// keyboard focus once; the first value always does, 0 included.
    void setFocusRequest(int request);
    void setActions(SearchFieldActions actions);

    KeyboardSearchField* field() const { return m_field; }
    QToolButton* clearButton() const { return m_clearButton; }

private:
    void applyText(const QString& text);
    void updateClearButton();

    std::function<void(const QString&)> m_writeText;
    std::function<void(const QString&)> m_onTextChange;
    KeyboardSearchField* m_field = nullptr;
    QToolButton* m_clearButton = nullptr;
    int m_lastFocusRequest = -1;
};

} // namespace tovarine
