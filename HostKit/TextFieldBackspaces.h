#pragma once

#include <QString>

#include <memory>
#include <optional>

// How many Backspaces remove text just typed into the active window's text field.
// Fields of most toolkits remove one code point per Backspace; a GTK field removes a
// whole cursor cluster (a flag, an emoji with its modifiers, a letter with its
// accents), except in scripts whose clusters it takes apart one character at a time.
// In a terminal the program reading it deletes: the system's line editing a code
// point, a program editing its line itself (a shell) a character with the
// zero-width marks after it. Main thread only; nothing here posts a key.
namespace tovarine::hostkit {

class ApplicationWorkspace;

enum class TextFieldToolkit {
    /// Removes one code point per Backspace, or could not be told.
    Other,
    /// GTK 3 or 4: removes as `gtkBackspaceCount` counts in a text view, as
    /// `gtkEntryBackspaceCount` in a one-line entry.
    Gtk,
    /// A terminal whose program edits the line: removes as `lineEditorBackspaceCount` counts.
    LineEditor,
    /// A terminal with several programs reading it, some editing their line, some not:
    /// which one the keys reach cannot be told; or a process whose terminals cannot be read.
    UndecidedTerminal,
    /// A terminal not in UTF-8 (`iutf8` off): the system erases a byte per Backspace, and
    /// a letter outside ASCII may not even have arrived as typed. Only ASCII is deleted exactly.
    NonUtf8Terminal,
};

class TextFieldBackspaces {
public:
    virtual ~TextFieldBackspaces() = default;

    /// The toolkit of the process that owns the active window; `Other` when there is
    /// no active window or it names no process.
    virtual TextFieldToolkit activeWindowToolkit() = 0;
    /// The Backspaces that take `typed` off the end of `before + typed` in a GTK text
    /// field, leaving `before`. None when no count does: a Backspace would take part
    /// of `before` too (the first typed character joins the one before it), or `typed`
    /// is empty.
    virtual std::optional<int> gtkBackspaceCount(const QString& before, const QString& typed) const = 0;
    /// As `gtkBackspaceCount` for GTK's one-line entry, whose clusters come from its
    /// laid-out text: after a script's letter or an emoji a joiner may split a cluster
    /// the text view keeps whole. A field's kind cannot be told from outside.
    virtual std::optional<int> gtkEntryBackspaceCount(const QString& before, const QString& typed) const = 0;
    /// The Backspaces that take `typed` off the end of a terminal's line edited by its
    /// program: one per character of nonzero width, its zero-width marks going with it.
    /// None when `typed` is empty or starts with a mark, which joins the character before.
    virtual std::optional<int> lineEditorBackspaceCount(const QString& typed) const = 0;
};

/// The active window as `workspace` tells it; `workspace` outlives the result.
std::unique_ptr<TextFieldBackspaces> createTextFieldBackspaces(ApplicationWorkspace& workspace);

} // namespace tovarine::hostkit
