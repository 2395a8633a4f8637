/*
 * Checks that an appearance mode reaches the application palette, the windows already open and
 * windows made later. initTestCase plants a recognisable palette and records the style name before
 * any mode is applied, and the tests measure a return to the system mode against those two. One
 * test calls applyAppearanceMode directly; the other goes from a stored setting through the view
 * model to a bound controller. Palette and style belong to the whole process, so both tests end by
 * applying the system mode.
 */
#include "presentation/PreferenceSettingsViewModels.h"
#include "services/PreferenceStores.h"
#include "services/UserDefaults.h"
#include "shell/AppAppearanceController.h"
#include "style/Palette.h"

#include <QApplication>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace tovarine;

// With the element type declared, QList<AppearanceMode> is a metatype too, which lets a whole
// sequence of modes be one test data column.
Q_DECLARE_METATYPE(AppearanceMode)

namespace {

const QColor platformWindow(0x80, 0x20, 0x60);

QString shade(const QPalette& palette)
{
    // The marker is tested before brightness; the other way round it would be reported as dark or
    // light and "platform" could not be returned.
    if (palette.color(QPalette::Window) == platformWindow)
        return QStringLiteral("platform");
    return isDarkPalette(palette) ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace

class TestAppAppearanceController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void eachModeOnEveryWindow_data();
    void eachModeOnEveryWindow();
    void followsTheSettingAndAppliesARepeatOnce();

private:
    // Name of the style in use before any mode was forced.
    QString m_platformStyle;
};

void TestAppAppearanceController::initTestCase()
{
    // A platform palette no forced mode could produce, so restoring it is visible.
    QPalette platform = QApplication::palette();
    platform.setColor(QPalette::Window, platformWindow);
    QApplication::setPalette(platform);
    m_platformStyle = QApplication::style()->name();
}

void TestAppAppearanceController::eachModeOnEveryWindow_data()
{
    QTest::addColumn<QList<AppearanceMode>>("modes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("light") << QList{AppearanceMode::Light} << QStringLiteral("light");
    QTest::newRow("dark") << QList{AppearanceMode::Dark} << QStringLiteral("dark");
    // In rows with two modes the expected shade is that of the last one, so nothing of the first
    // may remain.
    QTest::newRow("dark then light") << QList{AppearanceMode::Dark, AppearanceMode::Light} << QStringLiteral("light");
    QTest::newRow("dark then system") << QList{AppearanceMode::Dark, AppearanceMode::System}
                                      << QStringLiteral("platform");
    QTest::newRow("light then system") << QList{AppearanceMode::Light, AppearanceMode::System}
                                       << QStringLiteral("platform");
    QTest::newRow("system then dark") << QList{AppearanceMode::System, AppearanceMode::Dark} << QStringLiteral("dark");
}

void TestAppAppearanceController::eachModeOnEveryWindow()
{
    QFETCH(QList<AppearanceMode>, modes);
    QFETCH(QString, expected);

    QWidget first;
    QWidget second;
    // Shown before the modes are applied, so these two stand for windows that must change while
    // open.
    first.show();
    second.show();
    for (const AppearanceMode mode : modes)
        applyAppearanceMode(mode);
    // A window made afterwards gets the application's palette.
    QWidget later;

    QCOMPARE(shade(QApplication::palette()), expected);
    for (QWidget* window : {&first, &second, &later})
        QCOMPARE(shade(window->palette()), expected);
    const QString style = QApplication::style()->name();
    if (expected == QStringLiteral("platform"))
        QCOMPARE(style, m_platformStyle);
    else
        QCOMPARE(style.toLower(), QStringLiteral("fusion"));

    applyAppearanceMode(AppearanceMode::System);
    QCOMPARE(shade(QApplication::palette()), QStringLiteral("platform"));
}

void TestAppAppearanceController::followsTheSettingAndAppliesARepeatOnce()
{
    QTemporaryDir folder;
    SettingsAppearancePreferenceStore store(UserDefaults(folder.filePath(QStringLiteral("Tovarine.conf"))),
                                            QStringLiteral("appearance"));
    // Saved before the view model exists: the window must turn dark on binding alone, with no call
    // to select.
    store.saveAppearanceMode(AppearanceMode::Dark);
    AppearanceSettingsViewModel viewModel(store);
    QWidget window;
    window.show();

    AppAppearanceController controller;
    controller.bind(viewModel);
    QCOMPARE(shade(window.palette()), QStringLiteral("dark"));

    viewModel.select(AppearanceMode::Light);
    QCOMPARE(shade(window.palette()), QStringLiteral("light"));

    // Marked by hand: applying light again would overwrite the mark.
    QPalette marked = window.palette();
    marked.setColor(QPalette::Window, platformWindow);
    window.setPalette(marked);
    viewModel.select(AppearanceMode::Light);
    QCOMPARE(shade(window.palette()), QStringLiteral("platform"));

    // The window still carries the hand-made mark, so here the application palette tells whether
    // light was really left.
    viewModel.select(AppearanceMode::System);
    QCOMPARE(shade(window.palette()), QStringLiteral("platform"));
    QCOMPARE(shade(QApplication::palette()), QStringLiteral("platform"));
    // A real change must also replace the palette set by hand on the window.
    viewModel.select(AppearanceMode::Dark);
    QCOMPARE(shade(window.palette()), QStringLiteral("dark"));
    applyAppearanceMode(AppearanceMode::System);
}

QTEST_MAIN(TestAppAppearanceController)
#include "TestAppAppearanceController.moc"
