#pragma once

#include "HostKit/TextFieldBackspaces.h"

#include <QList>
#include <QPair>

namespace tovarine::test {

/// Says the toolkit and counts it is told to, and records what it was asked to count.
class FakeTextFieldBackspaces final : public hostkit::TextFieldBackspaces {
public:
    hostkit::TextFieldToolkit toolkit = hostkit::TextFieldToolkit::Other;
    std::optional<int> gtkCount;
    /// None: as `gtkCount`.
    std::optional<std::optional<int>> gtkEntryCount;
    std::optional<int> lineEditorCount;
    /// Each `gtkBackspaceCount` call's text before and typed text.
    mutable QList<QPair<QString, QString>> countedTexts;

    hostkit::TextFieldToolkit activeWindowToolkit() override { return toolkit; }

    std::optional<int> gtkBackspaceCount(const QString& before, const QString& typed) const override
    {
        countedTexts.append({before, typed});
        return gtkCount;
    }

    std::optional<int> gtkEntryBackspaceCount(const QString&, const QString&) const override
    {
        return gtkEntryCount.value_or(gtkCount);
    }

    std::optional<int> lineEditorBackspaceCount(const QString&) const override { return lineEditorCount; }
};

} // namespace tovarine::test
