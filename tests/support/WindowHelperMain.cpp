// A top-level window in a process of its own, for tests that need another
// application's window. Usage:
//   TovarineWindowHelper <class> <title> [--text-field TEXT [--paste-after MS]]
// The class becomes the class part of the window's WM_CLASS. Prints the window's
// id once it is exposed and runs until killed or until its standard input closes.
// With --text-field the window is a text field holding TEXT; after the id it
// prints its text, as a one-element JSON array, on every change. With
// --paste-after the field reads the clipboard MS ms after each paste key, as a
// busy application does.
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

namespace {

/// Prints the window's id the first time it is exposed.
class ExposeAnnouncer final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window->isExposed() && !m_announced) {
            m_announced = true;
            QTextStream(stdout) << window->winId() << Qt::endl;
        }
        return false;
    }

private:
    bool m_announced = false;
};

/// Holds each paste key back and pastes `delayMs` later.
class LatePaste final : public QObject {
public:
    LatePaste(QLineEdit& field, int delayMs)
        : m_field(field)
        , m_delayMs(delayMs)
    {
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
            return false;
        QTimer::singleShot(m_delayMs, &m_field, &QLineEdit::paste);
        return true;
    }

private:
    QLineEdit& m_field;
    int m_delayMs;
};

void printText(const QString& text)
{
    QTextStream(stdout) << QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact) << Qt::endl;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool textField =
        (arguments.size() == 5 || arguments.size() == 7) && arguments.at(3) == QLatin1String("--text-field");
    bool delayed = false;
    int pasteDelayMs = 0;
    if (arguments.size() == 7) {
        pasteDelayMs = arguments.at(6).toInt(&delayed);
        delayed = delayed && arguments.at(5) == QLatin1String("--paste-after") && pasteDelayMs >= 0;
    }
    if ((arguments.size() != 3 && !textField) || (arguments.size() == 7 && !delayed))
        return 2;
    // Qt names the class part of WM_CLASS after the application.
    QCoreApplication::setApplicationName(arguments.at(1));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });

    ExposeAnnouncer announcer;
    QRasterWindow window;
    QLineEdit field;
    LatePaste latePaste(field, pasteDelayMs);
    if (delayed)
        field.installEventFilter(&latePaste);
    if (textField) {
        field.setText(arguments.at(4));
        field.setWindowTitle(arguments.at(2));
        field.resize(240, 40);
        field.winId(); // makes the native window, so its expose can be watched
        field.windowHandle()->installEventFilter(&announcer);
        QObject::connect(&field, &QLineEdit::textChanged, &printText);
        field.show();
    } else {
        window.installEventFilter(&announcer);
        window.setTitle(arguments.at(2));
        window.resize(240, 160);
        window.show();
    }
    return QApplication::exec();
}
