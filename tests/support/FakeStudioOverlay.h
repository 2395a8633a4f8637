#pragma once

#include "platform/ClipboardStudioOverlayControlling.h"

namespace tovarine::test {

/// A studio panel that only remembers whether it is shown and counts each request.
class FakeStudioOverlay final : public ClipboardStudioOverlayControlling {
public:
    bool isClipboardStudioOverlayVisible() const override { return visible; }
    void showClipboardStudioOverlay() override
    {
        ++shows;
        visible = true;
    }
    void hideClipboardStudioOverlay() override
    {
        ++ordinaryHides;
        visible = false;
    }
    void hideClipboardStudioOverlayForSystemAttention() override
    {
        ++attentionHides;
        visible = false;
    }

    bool visible = false;
    int shows = 0;
    int ordinaryHides = 0;
    int attentionHides = 0;
};

} // namespace tovarine::test
