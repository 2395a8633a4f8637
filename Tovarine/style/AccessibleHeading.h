#pragma once

class QLabel;

namespace tovarine {

/// Exposes `label` to assistive technology as a heading (with its text as name),
/// not as plain static text. Call before anything asks for its accessibility.
void markAsAccessibleHeading(QLabel& label);

} // namespace tovarine
