#pragma once

// Owners of Xlib handles, for the Linux implementations only.

#include <QByteArray>
#include <QString>

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>

namespace tovarine::hostkit::x11 {

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

struct XFreeDeleter {
    void operator()(void* data) const { XFree(data); }
};
template <class T> using XPtr = std::unique_ptr<T, XFreeDeleter>;

struct ModifierKeymapFree {
    void operator()(XModifierKeymap* map) const { XFreeModifiermap(map); }
};
using ModifierKeymapPtr = std::unique_ptr<XModifierKeymap, ModifierKeymapFree>;

/// Replies and errors that XCB hands over are freed with free().
struct CFree {
    void operator()(void* data) const { std::free(data); }
};
template <class T> using XcbPtr = std::unique_ptr<T, CFree>;

/// A connection of its own to `name` (empty: `$DISPLAY`); null when no server answers.
DisplayPtr openDisplay(const QString& name);

/// The display Qt's windows live on: the name of Qt's own connection when it has
/// one, else `$DISPLAY`.
QString qtDisplayName();

/// Notes the X errors that requests on `display` cause while it lives, instead of
/// letting the process-wide handler see them. Xlib reports errors late, so
/// `failed()` syncs with the server before it answers.
class X11ErrorTrap final {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    /// Whether any request made since construction failed.
    bool failed();

    struct State;

private:
    std::unique_ptr<State> m_state;
};

/// The atom called `name`, created when missing.
Atom atom(Display* display, const char* name);

/// One property's raw data, read in one request. `type` 0 accepts any type.
struct Property {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    XPtr<unsigned char> data;

    bool isEmpty() const { return !data || count == 0; }
};
/// The property of `window`; empty when it is missing or the window is gone (the
/// caller's trap sees the error). At most `maxLongs` 32-bit units are read.
Property readProperty(Display* display, Window window, Atom property, Atom type, long maxLongs);

/// The first 32-bit value of a property, or 0.
unsigned long firstCardinal(const Property& property);

/// A RECORD context of `display`, freed there (which ends any recording it runs).
class RecordContext final {
public:
    RecordContext(Display* display, unsigned long context)
        : m_display(display)
        , m_context(context)
    {
    }
    ~RecordContext();
    RecordContext(const RecordContext&) = delete;
    RecordContext& operator=(const RecordContext&) = delete;

    unsigned long id() const { return m_context; }
    explicit operator bool() const { return m_context != 0; }

private:
    Display* m_display;
    unsigned long m_context;
};

} // namespace tovarine::hostkit::x11
