// A top-level window in a process of its own, for tests that need another
// application's window. Usage: TovarineWindowHelper <class> <title>
// The class becomes the class part of the window's WM_CLASS. Prints the window's
// id once it is exposed and runs until killed or until its standard input closes.
#include <QGuiApplication>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

namespace {

class HelperWindow final : public QRasterWindow {
protected:
    void exposeEvent(QExposeEvent* event) override
    {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !m_announced) {
            m_announced = true;
            QTextStream(stdout) << winId() << Qt::endl;
        }
    }

private:
    bool m_announced = false;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return 2;
    // Qt names the class part of WM_CLASS after the application.
    QCoreApplication::setApplicationName(arguments.at(1));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });

    HelperWindow window;
    window.setTitle(arguments.at(2));
    window.resize(240, 160);
    window.show();
    return QGuiApplication::exec();
}
