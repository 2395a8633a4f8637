/*
 * Checks that icons for applications, themes and symbols are drawn from regular files within a
 * size bound, and from SVGs that refer to nothing outside themselves. The usual bait is an
 * unwritten FIFO placed where an icon lookup or an SVG reference leads. A test builds an icon or a
 * widget over it, draws, and then asks whether the FIFO is still unreleased, since a reader that
 * opened it would have waited for the watchdog. The fixtures change state shared by the whole
 * process, such as the icon theme settings and the working folder, and put it back when destroyed.
 * They therefore have to exist before the icon is asked for and outlive the drawing.
 */
#include "preview/ClipPreviewInformationSection.h"
#include "preview/ClipPreviewPane.h"
#include "preview/OpenInApplicationPickerDialog.h"
#include "settings/AppExclusionRow.h"
#include "settings/SettingsPaneActions.h"
#include "style/ApplicationIcons.h"
#include "style/SymbolIcons.h"
#include "style/ThemeIcons.h"
#include "support/ConfinedUserIcons.h"
#include "support/FakeDesktopApplications.h"
#include "support/UnwrittenFifo.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace tovarine;
using namespace tovarine::test;

namespace {

/// A "hicolor" icon theme with one folder of 48-pixel application icons, made the only
/// place icons are looked up while it lives.
class PrivateIconTheme {
public:
    // The toolkit's current settings are read in the initialisers, before the body overwrites
    // them, so that the destructor can restore them.
    PrivateIconTheme()
        : m_savedSearchPaths(QIcon::themeSearchPaths())
        , m_savedFallbackPaths(QIcon::fallbackSearchPaths())
        , m_savedName(QIcon::themeName())
    {
        // The result is not checked here: without the folder the index cannot be opened, and
        // `m_made` stays false.
        QDir(m_root.path()).mkpath(QStringLiteral("hicolor/48x48/apps"));
        QFile index(indexPath());
        // The buffered text reaches the disk when `index` is closed at the end of the constructor,
        // before a caller can ask for an icon.
        m_made = index.open(QIODevice::WriteOnly) &&
                 index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                             "[48x48/apps]\nSize=48\nContext=Applications\nType=Threshold\n") > 0;
        QIcon::setThemeSearchPaths({m_root.path()});
        // Emptying the fallback paths keeps a loose icon installed on the machine from answering
        // for a name the private theme lacks.
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    ~PrivateIconTheme()
    {
        // The body runs before `m_root` is destroyed, so lookups have stopped pointing at the
        // folder by the time it is deleted.
        QIcon::setThemeSearchPaths(m_savedSearchPaths);
        QIcon::setFallbackSearchPaths(m_savedFallbackPaths);
        QIcon::setThemeName(m_savedName);
    }
    // A copy would restore the saved settings a second time, possibly over those of another theme.
    PrivateIconTheme(const PrivateIconTheme&) = delete;
    PrivateIconTheme& operator=(const PrivateIconTheme&) = delete;

    // False when the folder or its index could not be written; tests check it first, as a lookup
    // in a broken theme would prove nothing.
    bool made() const { return m_made; }
    QString indexPath() const { return m_root.filePath(QStringLiteral("hicolor/index.theme")); }
    // Only composes the path. The caller puts a file, link, folder or FIFO there, and its name
    // without the suffix is the theme icon name.
    QString iconPath(const QString& fileName) const
    {
        return m_root.filePath(QStringLiteral("hicolor/48x48/apps/") + fileName);
    }

private:
    QTemporaryDir m_root;
    QStringList m_savedSearchPaths;
    QStringList m_savedFallbackPaths;
    QString m_savedName;
    bool m_made = false;
};

/// One installed desktop entry, "Editor", whose icon is an unwritten FIFO called
/// `fileName`: named by its path, or by its theme name in the user's own icon theme.
struct EditorWithFifoIcon {
    // With "editor.png" by theme name, the FIFO lies in the theme's apps folder and `icon` is
    // "editor". By path, the FIFO lies in `folder` and `icon` is its full path.
    EditorWithFifoIcon(const QString& fileName, bool byThemeName)
        : theme(byThemeName ? std::make_unique<PrivateIconTheme>() : nullptr)
        , fifo(theme ? theme->iconPath(fileName) : folder.filePath(fileName))
        , icon(theme ? QFileInfo(fileName).completeBaseName() : fifo.path())
    {
        applications.installed = {
            {QStringLiteral("editor.desktop"), QStringLiteral("/apps/editor.desktop"), QStringLiteral("Editor"), icon}};
    }

    // Having no theme counts as success, because the path case does not need one.
    bool made() const { return fifo.made() && (!theme || theme->made()); }

    // Members are initialised in this order: `fifo` takes its place from `folder` or `theme`, and
    // `icon` is derived from both. Destruction runs backwards, so the FIFO goes before the folder
    // that holds it.
    QTemporaryDir folder;
    std::unique_ptr<PrivateIconTheme> theme;
    UnwrittenFifo fifo;
    QString icon;
    FakeDesktopApplications applications;
};

/// Rows naming an icon by its file's path and by its theme name.
void addIconNamings()
{
    // The tests fetch this column by name and type, so both must stay in step with their QFETCH
    // lines.
    QTest::addColumn<bool>("byThemeName");
    QTest::newRow("icon file path") << false;
    QTest::newRow("theme icon name") << true;
}

bool writePng(const QString& path)
{
    // The format is given outright when saving, so the bytes are PNG whatever suffix `path` has.
    // Returns false if the file cannot be written.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    return image.save(path, "PNG");
}

/// An SVG icon of 16 pixels holding `content` after its teal square.
QByteArray svgWith(const QByteArray& content, const QByteArray& prolog = {})
{
    // `prolog` comes before the root element, the only place XML allows a document type. Both
    // namespaces are declared here, so `content` may use `xlink:href` without declaring it.
    return prolog +
           "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
           "width='16' height='16'><rect width='16' height='16' fill='teal'/>" +
           content + "</svg>";
}

/// An image of 8 pixels drawn from `href`.
QByteArray imageOf(const QByteArray& href)
{
    // `href` goes into a single-quoted attribute as it is, so a caller must escape any quote, `<`
    // or `&` it contains.
    return "<image width='8' height='8' xlink:href='" + href + "'/>";
}

QByteArray base64Data(const QByteArray& mediaType, const QByteArray& bytes)
{
    // For "text/plain" and "held.png" this gives "data:text/plain;base64,aGVsZC5wbmc=".
    return "data:" + mediaType + ";base64," + bytes.toBase64();
}

/// An SVG drawing, `levels` deep, the image of an SVG carried in base64 data, the
/// innermost being `innermost`.
QByteArray nestedSvg(int levels, const QByteArray& innermost)
{
    // Wraps from the inside out, so zero levels return `innermost` unchanged. Each level encodes
    // everything so far again, which makes it about a third larger, plus the wrapping.
    QByteArray svg = innermost;
    for (int level = 0; level < levels; ++level)
        svg = svgWith(imageOf(base64Data("image/svg+xml", svg)));
    return svg;
}

/// A new, empty working folder while it lives: the toolkit's SVG reader opens a
/// reference it takes for a file name relative to it.
class WorkingFolder final {
public:
    WorkingFolder()
        : m_saved(QDir::currentPath())
    {
        // The folder is checked first, so when it could not be created the process stays where it
        // was and `entered` reports false.
        m_entered = m_folder.isValid() && QDir::setCurrent(m_folder.path());
    }
    // Leaves the folder before `m_folder` is destroyed and deletes it.
    ~WorkingFolder() { QDir::setCurrent(m_saved); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    bool entered() const { return m_entered; }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
    QString m_saved;
    bool m_entered = false;
};

} // namespace

// QtTest runs each private slot as a test, once per row of the slot with the same name ending in
// `_data`, or just once where there is none. The local fixtures are built anew for each row.
class TestApplicationIcons final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Links are judged by what they lead to: one to an image is drawn, one to a FIFO is not.
    void readsOnlyBoundedRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("image file") << QStringLiteral("png") << true;
        QTest::newRow("link to an image file") << QStringLiteral("link-png") << true;
        QTest::newRow("fifo") << QStringLiteral("fifo") << false;
        QTest::newRow("link to a fifo") << QStringLiteral("link-fifo") << false;
        QTest::newRow("device") << QStringLiteral("device") << false;
        QTest::newRow("folder") << QStringLiteral("folder") << false;
        QTest::newRow("oversized file") << QStringLiteral("oversized") << false;
        QTest::newRow("missing file") << QStringLiteral("missing") << false;
    }

    void readsOnlyBoundedRegularFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, drawn);
        QTemporaryDir folder;
        const QString png = folder.filePath(QStringLiteral("icon.png"));
        QVERIFY(writePng(png));
        // Made in every row, even those that do not point at it, so the check for a held read is
        // the same for all.
        UnwrittenFifo fifo(folder.filePath(QStringLiteral("icon-fifo.png")));
        QVERIFY(fifo.made());

        // Nothing exists under this name yet. The link and oversized rows create it, and the
        // "missing" row leaves it absent.
        QString path = folder.filePath(QStringLiteral("other.png"));
        if (kind == QLatin1String("png"))
            path = png;
        else if (kind == QLatin1String("link-png"))
            QVERIFY(QFile::link(png, path));
        else if (kind == QLatin1String("fifo"))
            path = fifo.path();
        else if (kind == QLatin1String("link-fifo"))
            QVERIFY(QFile::link(fifo.path(), path));
        else if (kind == QLatin1String("device"))
            path = QStringLiteral("/dev/zero");
        else if (kind == QLatin1String("folder"))
            path = folder.path();
        else if (kind == QLatin1String("oversized")) {
            // One byte over the bound. Resizing sets the length without writing content, and the
            // file closes at the end of this branch, before the icon is read.
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(kMaxApplicationIconFileBytes + 1));
        }

        const QIcon icon = AppExclusionRow::iconOf(path);

        // Checked before the icon, so a read that was held fails as such and not merely as a wrong
        // icon.
        QVERIFY(!fifo.released());
        QCOMPARE(!icon.isNull(), drawn);
        // The row's helper and the function beneath the icon code must agree about the same path.
        QCOMPARE(applicationIcon(path).isNull(), !drawn);
    }

    // The same kinds as for paths, reached through a theme name. Here the device has to be a link,
    // since a theme finds its files by name inside its own folder.
    void themeIconsReadOnlyBoundedRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("image file") << QStringLiteral("png") << true;
        QTest::newRow("link to an image file") << QStringLiteral("link-png") << true;
        QTest::newRow("fifo") << QStringLiteral("fifo") << false;
        QTest::newRow("link to a fifo") << QStringLiteral("link-fifo") << false;
        QTest::newRow("link to a device") << QStringLiteral("device") << false;
        QTest::newRow("folder") << QStringLiteral("folder") << false;
        QTest::newRow("oversized file") << QStringLiteral("oversized") << false;
        // The icon itself is a good image in this row; the FIFO standing in for the index is
        // enough for nothing to be drawn.
        QTest::newRow("fifo as the theme's index") << QStringLiteral("fifo-index") << false;
    }

    void themeIconsReadOnlyBoundedRegularFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, drawn);
        PrivateIconTheme theme;
        QVERIFY(theme.made());
        QTemporaryDir elsewhere;
        const QString png = elsewhere.filePath(QStringLiteral("image.png"));
        QVERIFY(writePng(png));
        // The index written by the fixture has to go first, because a FIFO cannot be created over
        // an existing file.
        if (kind == QLatin1String("fifo-index"))
            QVERIFY(QFile::remove(theme.indexPath()));
        // The FIFO is the index, the icon file itself, or a file outside the theme. In the last
        // case only the "link-fifo" row leads to it.
        UnwrittenFifo fifo(kind == QLatin1String("fifo-index") ? theme.indexPath()
                           : kind == QLatin1String("fifo")     ? theme.iconPath(QStringLiteral("editor.png"))
                                                               : elsewhere.filePath(QStringLiteral("fifo.png")));
        QVERIFY(fifo.made());

        const QString path = theme.iconPath(QStringLiteral("editor.png"));
        // The "fifo-index" row gets the same image as the "png" row, so the index is the only
        // difference between them.
        if (kind == QLatin1String("png") || kind == QLatin1String("fifo-index"))
            QVERIFY(QFile::copy(png, path));
        else if (kind == QLatin1String("link-png"))
            QVERIFY(QFile::link(png, path));
        else if (kind == QLatin1String("link-fifo"))
            QVERIFY(QFile::link(fifo.path(), path));
        else if (kind == QLatin1String("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1String("oversized")) {
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(kMaxApplicationIconFileBytes + 1));
        }

        const QIcon icon = AppExclusionRow::iconOf(QStringLiteral("editor"));
        const QIcon direct = applicationIcon(QStringLiteral("editor"));
        // Drawn rather than tested with `isNull`, because a theme icon may be non-null and still
        // yield no pixmap when its file is refused.
        const bool directDrawn = !direct.pixmap(16, 16).isNull();

        QVERIFY(!fifo.released());
        QCOMPARE(!icon.isNull(), drawn);
        QCOMPARE(directDrawn, drawn);
    }

    // Each row turns one file name into the FIFO, and the test then draws both symbols.
    void symbolOverAFifoInTheThemeIsDrawnAtOnce_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("the theme's name") << QStringLiteral("edit-copy.png");
        QTest::newRow("its fallback name") << QStringLiteral("document-save.png");
    }

    void symbolOverAFifoInTheThemeIsDrawnAtOnce()
    {
        QFETCH(QString, fileName);
        PrivateIconTheme theme;
        QVERIFY(theme.made());
        UnwrittenFifo fifo(theme.iconPath(fileName));
        QVERIFY(fifo.made());

        const QIcon copy = symbolIcon(u"doc.on.doc");
        const QIcon save = symbolIcon(u"square.and.arrow.down");
        // Drawn by the symbol table's own drawing where the theme has nothing usable.
        QVERIFY(!copy.pixmap(16, 16).isNull());
        // The FIFO is looked at only after both symbols have been drawn, so a read put off until
        // drawing is caught as well.
        QVERIFY(!save.pixmap(16, 16).isNull());
        QVERIFY(!fifo.released());
    }

    void exclusionRowOverAFifoIconIsBuiltAtOnce_data() { addIconNamings(); }

    void exclusionRowOverAFifoIconIsBuiltAtOnce()
    {
        QFETCH(bool, byThemeName);
        EditorWithFifoIcon editor(QStringLiteral("editor.png"), byThemeName);
        QVERIFY(editor.made());
        // The row gets its icon string straight from the state, so this covers the path or theme
        // name without a search through the installed applications.
        const AppExclusionRowViewState state{QStringLiteral("editor.desktop"), QStringLiteral("editor.desktop"),
                                             QStringLiteral("Editor"), editor.icon, true};

        AppExclusionRow row(state, {});
        row.resize(540, row.sizeHint().height());
        const QString rendering = saveRendering(row, QStringLiteral("app-exclusion-row-fifo-icon"));

        // Asked after rendering, so the check covers both building the row and painting it.
        QVERIFY(!editor.fifo.released());
        QVERIFY(!rendering.isEmpty());
    }

    void previewSourceOverAFifoIconShowsTheFallback_data() { addIconNamings(); }

    void previewSourceOverAFifoIconShowsTheFallback()
    {
        QFETCH(bool, byThemeName);
        EditorWithFifoIcon editor(QStringLiteral("editor.png"), byThemeName);
        QVERIFY(editor.made());
        ClipPreviewInformationViewState information;
        // The source carries only a name and a desktop ID. The FIFO's icon string is held by the
        // fake's installed entry alone, so the section has to go through `editor.applications` to
        // reach it.
        information.source = {QStringLiteral("Editor"), QStringLiteral("editor.desktop")};
        information.contentType = QStringLiteral("Text");

        ClipPreviewInformationSection section(information, editor.applications);
        section.resize(540, section.sizeHint().height());
        section.show();
        // Waits until the window is on screen, so that the icon has its final place before
        // `liesInside` measures it.
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        const QString rendering = saveRendering(section, QStringLiteral("information-fifo-icon"));

        QVERIFY(!editor.fifo.released());
        QVERIFY(!rendering.isEmpty());
        const auto* icon = section.findChild<SourceApplicationIcon*>();
        QVERIFY(icon);
        // Not being held is not enough: the unusable icon must also be replaced by something
        // visible.
        QVERIFY(icon->showsFallback());
        QVERIFY(liesInside(*icon, section));
    }

    void applicationChooserOverAFifoIconOpensAtOnce_data() { addIconNamings(); }

    void applicationChooserOverAFifoIconOpensAtOnce()
    {
        QFETCH(bool, byThemeName);
        EditorWithFifoIcon editor(QStringLiteral("editor.svg"), byThemeName);
        QVERIFY(editor.made());

        // Filled in by the callback and checked after the dialog closes. A QVERIFY that fails
        // inside the lambda only leaves the lambda, and these starting values then make the outer
        // checks fail too.
        bool shownBeforeRelease = false;
        int listed = 0;
        // Queued before the chooser is opened, because that call returns only once the dialog is
        // closed. The callback runs from the dialog's own event loop and finds it as the active
        // modal widget.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // Drawing the list draws its icons.
            QVERIFY(!saveRendering(*dialog, QStringLiteral("application-chooser-fifo-icon")).isEmpty());
            listed = dialog->findChild<QListWidget*>()->count();
            // Read after the rendering, which draws the icons, and before the dialog is closed.
            shownBeforeRelease = !editor.fifo.released();
            dialog->reject();
        });
        OpenInApplicationPickerDialog picker(QStringLiteral("Choose App to Exclude"), QStringLiteral("Add"));
        const std::optional<QString> chosen = chooseApplicationToExclude(editor.applications, picker);

        QVERIFY(shownBeforeRelease);
        QCOMPARE(listed, 1);
        // The callback rejected the dialog, so there must be no choice although one application
        // was listed.
        QCOMPARE(chosen, std::nullopt);
    }

    // Covers an icon file that was good when first drawn and is replaced before the next drawing,
    // so a check made only once would not be enough.
    void previewCardOverAScalableIconSwappedForAFifoOpensAtOnce()
    {
        ConfinedUserIcons icons;
        QVERIFY(icons.writeIndex());
        QFile svg(icons.iconPath(QStringLiteral("edit-copy.svg")));
        QVERIFY(svg.open(QIODevice::WriteOnly));
        QVERIFY(svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                          "<rect width='16' height='16' fill='teal'/></svg>") > 0);
        // Closing flushes the SVG to disk, so the first drawing sees the whole file.
        svg.close();
        confineToolkitIconLookup();
        // Drawn once through the checked reader; then the name becomes a FIFO.
        QVERIFY(!symbolIcon(u"doc.on.doc").pixmap(16, 16).isNull());
        // The name has to be free before the FIFO can be made under it.
        QVERIFY(QFile::remove(svg.fileName()));
        UnwrittenFifo fifo(svg.fileName());
        QVERIFY(fifo.made());

        FakeDesktopApplications applications;
        ClipPreviewViewState preview = ClipPreviewViewState::noSelection();
        preview.clipID = ClipID::random();
        ClipPreviewPane::Fields fields;
        fields.preview = preview;
        ClipPreviewPane pane(fields, applications);
        pane.resize(720, 520);
        const QString rendering = saveRendering(pane, QStringLiteral("preview-pane-fifo-swapped-icon"));
        // Other sizes of the same icon, as other views ask for them.
        const QIcon copy = symbolIcon(u"doc.on.doc");
        // Only 16 pixels were drawn before the swap, so a pixmap kept from then does not already
        // hold these sizes. Both are drawn before the FIFO is checked.
        const bool drawn = !copy.pixmap(48, 48).isNull() && !copy.pixmap(24, 24).isNull();

        QVERIFY(!fifo.released());
        QVERIFY(!rendering.isEmpty());
        QVERIFY(drawn);
    }

    // References to data inside the document and to its own fragments are accepted. A path,
    // whether absolute, relative or a file URL, is refused wherever it stands: attribute, style,
    // style sheet, instruction or entity.
    void onlySelfContainedSvgsAreDrawn_data()
    {
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<bool>("selfContained");
        const QByteArray dataPng =
            "data:image/png;base64," +
            QByteArray::fromBase64(
                "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPj/HwADAgH/p+FUcQAAAABJRU5ErkJggg==")
                .toBase64();
        QTest::newRow("shapes alone") << svgWith({}) << true;
        QTest::newRow("image carried as data")
            << svgWith("<image width='8' height='8' xlink:href='" + dataPng + "'/>") << true;
        // The space before the second `#a` must not turn it into an outside reference. Nothing
        // here has that id either: a fragment without a target is still the document's own.
        QTest::newRow("use of its own fragment") << svgWith("<use xlink:href='#a'/><use href=' #a'/>") << true;
        // The style form adds spaces and quotes inside `url( )`, which have to be stripped before
        // the `#` can be recognised.
        QTest::newRow("paint of its own fragment")
            << svgWith("<linearGradient id='g'/><rect width='4' height='4' fill='url(#g)' "
                       "style='stroke: url( \"#g\" )'/>")
            << true;
        QTest::newRow("style sheet of its own") << svgWith("<style>rect { fill: url(#g) }</style>") << true;

        QTest::newRow("image by path") << svgWith("<image width='8' height='8' xlink:href='/tmp/a.png'/>") << false;
        QTest::newRow("image by plain href") << svgWith("<image width='8' height='8' href='/tmp/a.png'/>") << false;
        // The prefix `x` is bound to the same namespace as `xlink`, so attributes have to be
        // matched by namespace and not by how the prefix is spelt.
        QTest::newRow("image under another prefix of the link namespace")
            << svgWith("<image xmlns:x='http://www.w3.org/1999/xlink' width='8' height='8' x:href='a.png'/>") << false;
        QTest::newRow("image by file URL")
            << svgWith("<image width='8' height='8' xlink:href='file:///a.png'/>") << false;
        QTest::newRow("image by relative path") << svgWith("<image width='8' height='8' xlink:href='a.png'/>") << false;
        QTest::newRow("use of another file") << svgWith("<use xlink:href='other.svg#a'/>") << false;
        QTest::newRow("paint from another file")
            << svgWith("<rect width='4' height='4' fill='url(other.svg#g)'/>") << false;
        QTest::newRow("style attribute naming a file")
            << svgWith("<rect width='4' height='4' style='fill:url(\"/tmp/a.png\")'/>") << false;
        QTest::newRow("style sheet naming a file") << svgWith("<style>rect { fill: url(/tmp/a.png) }</style>") << false;
        QTest::newRow("style sheet importing another")
            << svgWith("<style><![CDATA[@import \"/tmp/a.css\";]]></style>") << false;
        QTest::newRow("style sheet instruction naming a file")
            << svgWith({}, "<?xml-stylesheet type=\"text/css\" href=\"/tmp/a.css\"?>") << false;
        QTest::newRow("style sheet instruction in single quotes")
            << svgWith({}, "<?xml-stylesheet type='text/css' href='/tmp/a.css'?>") << false;
        QTest::newRow("entity of another file")
            << svgWith("<text>&outside;</text>", "<!DOCTYPE svg [<!ENTITY outside SYSTEM \"/tmp/a.xml\">]>") << false;
        // The path stands only in the entity's text, so a look at the attributes of the elements
        // as written would miss it.
        QTest::newRow("reference hidden in an entity")
            << svgWith("&image;", "<!DOCTYPE svg [<!ENTITY image \"<image xlink:href='/tmp/a.png'/>\">]>") << false;
        // The closing tag is six characters, so dropping seven also takes the `>` of the image.
        // The one reference is harmless; the document is refused for being incomplete.
        QTest::newRow("cut short") << svgWith("<image xlink:href='#a'/>").chopped(7) << false;
        // The compressed bytes are not XML text, so the drawing inside cannot be examined and is
        // refused.
        QTest::newRow("compressed") << qCompress(svgWith({})) << false;
    }

    void onlySelfContainedSvgsAreDrawn()
    {
        QFETCH(QByteArray, svg);
        QFETCH(bool, selfContained);
        QCOMPARE(isSelfContainedSvg(svg), selfContained);
        // Drawn as a theme's icon exactly when self-contained.
        ConfinedUserIcons icons;
        QVERIFY(icons.writeIndex());
        QFile file(icons.iconPath(QStringLiteral("edit-copy.svg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(svg), svg.size());
        file.close();
        const QIcon icon = themeIcon(QStringLiteral("edit-copy"));
        // The icon exists even for a refused SVG; the refusal shows only when a pixmap is asked
        // for.
        QVERIFY(!icon.isNull());
        QCOMPARE(!icon.pixmap(16, 16).isNull(), selfContained);
    }

    // The second row stores SVG text under a `.png` name, so a check that trusted the suffix would
    // let its reference through.
    void svgImageOverAFifoIsRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("byPath");
        QTest::newRow("theme icon") << QStringLiteral("edit-copy.svg") << false;
        QTest::newRow("theme icon named as a raster") << QStringLiteral("edit-copy.png") << false;
        QTest::newRow("icon file path") << QStringLiteral("edit-copy.svg") << true;
    }

    void svgImageOverAFifoIsRefusedAtOnce()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, byPath);
        ConfinedUserIcons icons;
        QVERIFY(icons.writeIndex());
        // The FIFO is a neighbour of the icon and not the icon itself: the SVG is a regular file,
        // and only following its reference reaches the FIFO.
        UnwrittenFifo fifo(icons.iconPath(QStringLiteral("picture.png")));
        QVERIFY(fifo.made());
        QFile svg(icons.iconPath(fileName));
        QVERIFY(svg.open(QIODevice::WriteOnly));
        // The path is converted to the bytes the file system uses, so the reference names exactly
        // the FIFO that was made.
        QVERIFY(svg.write(
                    svgWith("<image width='8' height='8' xlink:href='" + QFile::encodeName(fifo.path()) + "'/>")) > 0);
        svg.close();
        confineToolkitIconLookup();

        const QIcon icon = byPath ? applicationIcon(svg.fileName()) : themeIcon(QStringLiteral("edit-copy"));
        QVERIFY(!icon.isNull());
        // A draw held by the FIFO returns only when the watchdog lets it go.
        const QPixmap drawn = icon.pixmap(24, 24);
        QVERIFY(!fifo.released());
        QVERIFY(drawn.isNull());
    }

    void dataReferencesAreCheckedBeforeAnyReaderOpensThem_data()
    {
        QTest::addColumn<QByteArray>("svg");
        // A FIFO made under this name in the working folder; none when empty.
        QTest::addColumn<QString>("fifoName");
        QTest::addColumn<bool>("drawn");
        const QByteArray png = QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYPj/HwADAgH/p+FUcQAAAABJRU5ErkJggg==");
        // Refused by itself for its relative reference; the rows below hide it inside data of
        // various encodings and depths.
        const QByteArray namesFifo = svgWith(imageOf("held.png"));
        const QString fifo = QStringLiteral("held.png");

        QTest::newRow("PNG carried in base64") << svgWith(imageOf(base64Data("image/png", png))) << QString() << true;
        QTest::newRow("self-contained SVG carried in base64")
            << svgWith(imageOf(base64Data("image/svg+xml", svgWith({})))) << QString() << true;
        // Four levels are still accepted, while the same drawing at five levels is refused further
        // down.
        QTest::newRow("self-contained SVG nested four deep") << nestedSvg(4, svgWith({})) << QString() << true;

        QTest::newRow("SVG in base64 naming a FIFO")
            << svgWith(imageOf(base64Data("image/svg+xml", namesFifo))) << fifo << false;
        QTest::newRow("SVG percent-encoded naming a FIFO")
            << svgWith(imageOf("data:image/svg+xml," + namesFifo.toPercentEncoding())) << fifo << false;
        // Escaping `<` and `'` keeps the outer attribute well formed, and the XML reader turns
        // them back into the plain SVG. The copy is needed because `replace` changes its array in
        // place.
        QTest::newRow("SVG unencoded naming a FIFO")
            << svgWith(
                   imageOf("data:image/svg+xml," + QByteArray(namesFifo).replace('<', "&lt;").replace('\'', "&apos;")))
            << fifo << false;
        // Three levels are within the accepted depth, so this is refused for the reference at the
        // bottom and not for its nesting.
        QTest::newRow("SVG naming a FIFO three deep") << nestedSvg(3, namesFifo) << fifo << false;
        QTest::newRow("self-contained SVG nested five deep") << nestedSvg(5, svgWith({})) << QString() << false;
        // A good image but for its spelling, which the toolkit takes for a file name.
        for (const char* scheme : {"DATA:", "Data:"}) {
            // `mid(5)` cuts off "data:", leaving "image/png;base64," and the payload to follow the
            // other spelling. The whole reference then serves as the FIFO's name.
            const QByteArray href = QByteArray(scheme) + base64Data("image/png", png).mid(5);
            QTest::addRow("%s naming a FIFO", scheme) << svgWith(imageOf(href)) << QString::fromLatin1(href) << false;
        }
        QTest::newRow("data neither raster nor SVG")
            << svgWith(imageOf(base64Data("text/plain", "held.png"))) << QString() << false;
        // Without a comma there is no point where the media type ends and the data begins.
        QTest::newRow("data without a comma") << svgWith(imageOf("data:held.png")) << QString() << false;
        QTest::newRow("style sheet instruction carrying data naming a FIFO")
            << svgWith({}, "<?xml-stylesheet type=\"text/css\" href=\"data:text/css,rect{}\"?>")
            << QStringLiteral("data:text/css,rect{}") << false;
        // A fragment is accepted in a `use` element but not in this instruction, where the toolkit
        // may take "#sheet" for a file name.
        QTest::newRow("style sheet instruction of a fragment naming a FIFO")
            << svgWith({}, "<?xml-stylesheet type=\"text/css\" href=\"#sheet\"?>") << QStringLiteral("#sheet") << false;
        // Within an icon file's size, but more to decode than one holds: 5.3 MB, then 4 MB.
        const QByteArray padded = svgWith("<desc>" + QByteArray(kMaxThemeIconFileBytes / 2, 'x') + "</desc>");
        // With L as the bound, the filler is L/2. One encoding makes it about 2L/3 and a second
        // about 8L/9, so the file itself fits. Decoding both layers yields 2L/3 + L/2 = 7L/6,
        // which is over L.
        const QByteArray overBudget = nestedSvg(2, padded);
        QTest::newRow("data decoding to more than an icon file holds") << overBudget << QString() << false;
    }

    void dataReferencesAreCheckedBeforeAnyReaderOpensThem()
    {
        QFETCH(QByteArray, svg);
        QFETCH(QString, fifoName);
        QFETCH(bool, drawn);
        // Read whole, as every icon file within the bound.
        QVERIFY(svg.size() <= kMaxThemeIconFileBytes);
        WorkingFolder folder;
        QVERIFY(folder.entered());
        // Stays null in rows without a name. Declared after `folder`, so the FIFO is destroyed
        // before the folder is.
        std::unique_ptr<UnwrittenFifo> fifo;
        if (!fifoName.isEmpty()) {
            const QString path = folder.filePath(fifoName);
            // A slash in the name becomes a folder: "data:text/css,rect{}" needs a folder
            // "data:text" to hold the FIFO "css,rect{}".
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            fifo = std::make_unique<UnwrittenFifo>(path);
            QVERIFY(fifo->made());
        }
        ConfinedUserIcons icons;
        QVERIFY(icons.writeIndex());
        QFile file(icons.iconPath(QStringLiteral("edit-copy.svg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(svg), svg.size());
        file.close();

        const QIcon icon = themeIcon(QStringLiteral("edit-copy"));
        QVERIFY(!icon.isNull());
        // A draw held by the FIFO returns only when the watchdog lets it go.
        const QPixmap pixmap = icon.pixmap(24, 24);

        QVERIFY(!fifo || !fifo->released());
        QCOMPARE(!pixmap.isNull(), drawn);
        // The check on the bytes alone must give the same answer as the drawing, so neither can be
        // loosened without the other.
        QCOMPARE(isSelfContainedSvg(svg), drawn);
    }

    void aMissIsRememberedUntilTheThemeChanges()
    {
        PrivateIconTheme theme;
        QVERIFY(theme.made());
        // This first lookup is what records the miss, so it has to come before the file is
        // written.
        QVERIFY(themeIcon(QStringLiteral("late-editor")).isNull());
        QVERIFY(writePng(theme.iconPath(QStringLiteral("late-editor.png"))));

        // Remembered: the icon put there since is not looked for.
        QVERIFY(themeIcon(QStringLiteral("late-editor")).isNull());

        // Forgotten once the theme changed, also on coming back to the first one.
        QIcon::setThemeName(QStringLiteral("other"));
        // There is no theme called "other" here. The icon is still found because "hicolor" is the
        // theme that icon lookup falls back to.
        QVERIFY(!themeIcon(QStringLiteral("late-editor")).isNull());
        QIcon::setThemeName(QStringLiteral("hicolor"));
        QVERIFY(!themeIcon(QStringLiteral("late-editor")).isNull());
    }
};

// Supplies the `main` that creates the application object the widgets and pixmaps need. The moc
// file is included below because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(TestApplicationIcons)
#include "TestApplicationIcons.moc"
