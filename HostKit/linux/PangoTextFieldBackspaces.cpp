#include "HostKit/TextFieldBackspaces.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/PasteKeys.h"

#include <QFile>
#include <QList>

#include "HostKit/linux/GLibHandles.h"
#include "HostKit/linux/PseudoTerminals.h"

#include <glib.h>
#include <pango/pango.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>

namespace tovarine::hostkit {
namespace {

// Bounds on what reaches Pango and the normalizer: a typed code is short, and only
// the end of the text before it can join its first cluster.
constexpr qsizetype kMaximumTypedCodePoints = 256;
constexpr qsizetype kContextCodePoints = 32;
// A process's memory map is read no further than this.
constexpr qint64 kMaximumMapBytes = 16 * 1024 * 1024;

QByteArray utf8Of(const QList<uint>& codePoints)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), codePoints.size()).toUtf8();
}

/// Pango's attributes of `text`, one more than its code points: the boundary before each and after the last.
std::vector<PangoLogAttr> logAttrsOf(const QList<uint>& text)
{
    const QByteArray utf8 = utf8Of(text);
    std::vector<PangoLogAttr> attrs(size_t(text.size()) + 1);
    pango_get_log_attrs(utf8.constData(), int(utf8.size()), 0, pango_language_get_default(), attrs.data(),
                        int(attrs.size()));
    return attrs;
}

/// The same as a one-line GTK entry sees them: from its text laid out in a font, which
/// splits the text into runs by script and font before it finds the boundaries.
std::vector<PangoLogAttr> layoutLogAttrsOf(const QList<uint>& text)
{
    // Any font gives the runs GTK's entries get; without one the runs differ.
    static PangoContext* const context = [] {
        PangoContext* made = pango_font_map_create_context(pango_cairo_font_map_get_default());
        PangoFontDescription* font = pango_font_description_from_string("Sans 10");
        pango_context_set_font_description(made, font);
        pango_font_description_free(font);
        return made;
    }();
    const QByteArray utf8 = utf8Of(text);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_text(layout, utf8.constData(), int(utf8.size()));
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &count);
    std::vector<PangoLogAttr> result(size_t(text.size()) + 1);
    std::copy_n(attrs, std::min<size_t>(result.size(), size_t(std::max(count, 0))), result.begin());
    g_object_unref(layout);
    return result;
}

QList<uint> nfdOf(const QList<uint>& text)
{
    const QByteArray utf8 = utf8Of(text);
    const glib::CharsPtr normalized(g_utf8_normalize(utf8.constData(), utf8.size(), G_NORMALIZE_NFD));
    if (!normalized)
        return text;
    return QString::fromUtf8(normalized.get()).toUcs4();
}

bool namesGtk(const QByteArray& path)
{
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    return name.startsWith("libgtk-3.so") || name.startsWith("libgtk-4.so");
}

bool namesQtGui(const QByteArray& path)
{
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    return name.startsWith("libQt5Gui.so") || name.startsWith("libQt6Gui.so");
}

/// How the terminals that window `active`'s process serves edit their lines; none when
/// the window is not a terminal's, or its process serves none.
std::optional<TextFieldToolkit> terminalOf(const RunningApplication& active)
{
    const qint64 pid = active.processIdentifier();
    // An editor with a terminal panel serves its shell, but its window is the editor's.
    if (!isTerminalWindow(pid, active.windowClass(), active.hasTerminalEntry()))
        return std::nullopt;
    const std::optional<std::vector<int>> numbers = servedTerminalNumbers(pid);
    // Another user's terminal (root's): its line editing cannot be read.
    if (!numbers)
        return TextFieldToolkit::UndecidedTerminal;
    if (numbers->empty())
        return std::nullopt;
    const ServedTerminals served = terminalsServedBy(pid, *numbers);
    if (served.notUtf8)
        return TextFieldToolkit::NonUtf8Terminal;
    if (served.unknown || (served.edited && served.system))
        return TextFieldToolkit::UndecidedTerminal;
    return served.edited ? TextFieldToolkit::LineEditor : TextFieldToolkit::Other;
}

class PangoTextFieldBackspaces final : public TextFieldBackspaces {
public:
    explicit PangoTextFieldBackspaces(ApplicationWorkspace& workspace)
        : m_workspace(workspace)
    {
    }

    TextFieldToolkit activeWindowToolkit() override
    {
        const RunningApplicationPtr active = m_workspace.frontmostApplication();
        if (!active || active->processIdentifier() <= 0)
            return TextFieldToolkit::Other;
        // A terminal's window may be GTK's or Qt's; its keys go to the program reading it.
        if (const std::optional<TextFieldToolkit> terminal = terminalOf(*active))
            return *terminal;
        QFile maps(QStringLiteral("/proc/%1/maps").arg(active->processIdentifier()));
        if (!maps.open(QIODevice::ReadOnly))
            return TextFieldToolkit::Other;
        // A Qt program may load GTK for its look (a platform theme) while its fields stay Qt's.
        bool gtk = false;
        while (maps.pos() < kMaximumMapBytes) {
            const QByteArray line = maps.readLine(4096).trimmed();
            if (line.isEmpty() && maps.atEnd())
                break;
            if (namesQtGui(line))
                return TextFieldToolkit::Other;
            gtk = gtk || namesGtk(line);
        }
        return gtk ? TextFieldToolkit::Gtk : TextFieldToolkit::Other;
    }

    std::optional<int> gtkBackspaceCount(const QString& before, const QString& typed) const override
    {
        return backspacesInGtk(before, typed, &logAttrsOf);
    }

    std::optional<int> gtkEntryBackspaceCount(const QString& before, const QString& typed) const override
    {
        return backspacesInGtk(before, typed, &layoutLogAttrsOf);
    }

    std::optional<int> lineEditorBackspaceCount(const QString& typed) const override
    {
        const QList<uint> points = typed.toUcs4();
        if (points.isEmpty() || g_unichar_iszerowidth(points.first()))
            return std::nullopt;
        return int(
            std::count_if(points.cbegin(), points.cend(), [](uint point) { return !g_unichar_iszerowidth(point); }));
    }

private:
    static std::optional<int> backspacesInGtk(const QString& before, const QString& typed,
                                              std::vector<PangoLogAttr> (*attrsOf)(const QList<uint>&))
    {
        const QList<uint> typedPoints = typed.toUcs4();
        if (typedPoints.isEmpty() || typedPoints.size() > kMaximumTypedCodePoints)
            return std::nullopt;
        const QList<uint> beforePoints = before.toUcs4();
        const QList<uint> context = beforePoints.mid(std::max<qsizetype>(0, beforePoints.size() - kContextCodePoints));
        // GTK's Backspace, step by step: it removes the text from the previous cursor
        // position to the cursor, and where Pango marks the boundary
        // backspace_deletes_character puts back that cluster's NFD form but its last
        // code point. Each step shortens the NFD form of the text, so the NFD length bounds the steps.
        QList<uint> text = context + typedPoints;
        const qsizetype maximumSteps = nfdOf(text).size();
        int count = 0;
        while (text.size() > context.size()) {
            if (count >= maximumSteps)
                return std::nullopt;
            const std::vector<PangoLogAttr> attrs = attrsOf(text);
            const qsizetype end = text.size();
            qsizetype start = end - 1;
            while (start > 0 && !attrs[size_t(start)].is_cursor_position)
                --start;
            if (start < context.size())
                return std::nullopt;
            const QList<uint> cluster = text.mid(start);
            text.resize(start);
            if (attrs[size_t(end)].backspace_deletes_character) {
                QList<uint> kept = nfdOf(cluster);
                kept.removeLast();
                text += kept;
            }
            ++count;
        }
        return count;
    }

    ApplicationWorkspace& m_workspace;
};

} // namespace

std::unique_ptr<TextFieldBackspaces> createTextFieldBackspaces(ApplicationWorkspace& workspace)
{
    return std::make_unique<PangoTextFieldBackspaces>(workspace);
}

} // namespace tovarine::hostkit
