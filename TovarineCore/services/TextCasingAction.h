#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tovarine {

/// The text editor's case changes, in menu order. A case is identified by its raw value.
enum class TextCasingAction { Sentence, Lower, Upper, Capitalized, Alternating, Title, Inverse };

/// "sentence", "lower", "upper", "capitalized", "alternating", "title", "inverse".
QString rawValue(TextCasingAction action);
/// Exactly one of the seven raw values, else none.
std::optional<TextCasingAction> textCasingActionFromRawValue(QStringView text);
/// Every case in declaration order.
const QList<TextCasingAction>& allTextCasingActions();

/// "Sc", "lc", "UC", "CC", "aC", "TC", "iC".
QString shortCode(TextCasingAction action);
/// "Sentence case", "lower case", "UPPER CASE", "Capitalized Case", "aLtErNaTiNg cAsE",
/// "Title Case", "InVeRsE CaSe".
QString displayLabel(TextCasingAction action);
/// The short code, a space and the display label.
QString menuTitle(TextCasingAction action);
/// "Apply " and the display label.
QString accessibilityLabel(TextCasingAction action);

/// The action applied to `text`, character (grapheme cluster) by character, with
/// full case mapping, so the result can be longer than `text` ("ß" upper-cases to
/// "SS"). Characters it does not change are kept exactly; letters without case
/// (as in Japanese) pass unchanged and count for nothing.
/// - Sentence: lower-cased, then the first cased letter of the text and the first
///   after each ".", "!" or "?" upper-cased.
/// - Lower, upper: the whole text.
/// - Capitalized and title (the same): lower-cased, then the first cased letter of
///   every run between white-space characters upper-cased.
/// - Alternating: the cased letters alternate lower, upper, ..., starting with lower.
/// - Inverse: lower-case characters upper-cased and upper-case ones lower-cased.
QString transform(TextCasingAction action, const QString& text);

} // namespace tovarine
