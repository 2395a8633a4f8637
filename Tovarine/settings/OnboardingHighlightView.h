#pragma once

#include "identity/AppAboutInfo.h"

#include <QWidget>

namespace tovarine {

/// One highlight of the welcome step: the highlight's symbol in the secondary
/// colour beside its title and its detail, which wraps at its full height. It fills
/// the width it is given, leading aligned.
class OnboardingHighlightView final : public QWidget {
    Q_OBJECT

public:
    explicit OnboardingHighlightView(const AppAboutInfo::FeatureHighlight& highlight, QWidget* parent = nullptr);
};

} // namespace tovarine
