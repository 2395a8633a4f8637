#pragma once

#include <QListView>
#include <QSize>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QWidget>

namespace tovarine::bench {

/// A tool window holding an empty QListView: what any Qt Widgets program showing a list
/// costs, the baseline the application's windows are held against.
class BareListWindow final {
public:
    explicit BareListWindow(QSize size)
        : m_window(nullptr, Qt::Tool)
        , m_list(new QListView(&m_window))
    {
        auto* layout = new QVBoxLayout(&m_window);
        m_list->setModel(&m_empty);
        layout->addWidget(m_list);
        m_window.resize(size);
    }

    QWidget& window() { return m_window; }
    QListView& list() { return *m_list; }

private:
    QStringListModel m_empty;
    QWidget m_window;
    QListView* m_list;
};

} // namespace tovarine::bench
