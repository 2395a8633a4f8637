#pragma once

#include "model/ClipMetadata.h"

#include <QString>

namespace tovarine {

class PromptClassifying {
public:
    virtual ~PromptClassifying() = default;
    /// Whether `text` looks like a prompt written for an AI model. Never fails.
    virtual PromptClassification classify(const QString& text) const = 0;
};

/// Scores fixed word lists over the trimmed text: role markers 2 points, action
/// phrases, template brackets, list markers of a multi-line text and a model
/// name 1 point each. Three points make a prompt. Texts under 80 characters,
/// bare links and token-like runs never are. A pure function of the text: no
/// state, no locale.
class HeuristicPromptClassifier final : public PromptClassifying {
public:
    PromptClassification classify(const QString& text) const override;
};

} // namespace tovarine
