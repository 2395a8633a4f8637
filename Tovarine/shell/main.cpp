#include <QApplication>

// The application shell builds on this entry; for now it only starts the toolkit.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    return 0;
}
