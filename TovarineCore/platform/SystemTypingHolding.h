#pragma once

#include "platform/TypingHolding.h"

namespace tovarine {

/// The keyboard of this process's display, held through the host layer. Taken while
/// the key monitor hands over the code's last key, the hold also knows the keys typed
/// after that key which reached the application before it.
class SystemTypingHolding final : public TypingHolding {
public:
    std::unique_ptr<TypingHold> holdTyping() override;
};

} // namespace tovarine
