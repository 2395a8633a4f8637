#pragma once

#include "main/MainClipboardViewModel.h"
#include "services/DeletionServices.h"
#include "services/LocalClipPreviewService.h"
#include "services/LocalPasteService.h"
#include "services/PreferenceStores.h"
#include "services/SearchServices.h"

#include <QFuture>

// Stand-ins for the services a main view model benchmark never calls into with work.
namespace tovarine::bench {

class IdlePinService final : public PinServicing {
public:
    void setPinned(const ClipID&, bool) override {}
};

class IdleDeletionService final : public DeletionServicing {
public:
    void deleteClip(const ClipID&) override {}
    void deleteClips(const QList<ClipID>&) override {}
    void clearHistory(bool) override {}
    void emptyTrash() override {}
};

class IdlePasteService final : public PasteServicing {
public:
    void copyClip(const ClipID&) override {}
    void pasteClip(const ClipID&) override {}
    void pastePlainText(const ClipID&) override {}
};

class IdlePreviewService final : public ClipPreviewServicing {
public:
    ClipPreviewContent preview(const ClipID& id) override
    {
        return ClipPreviewContent{ClipPreviewContent::MissingPayload{id, std::nullopt}};
    }
    QFuture<ClipPreviewContent> hydratedPreview(const ClipID& id) override
    {
        return QtFuture::makeReadyFuture(preview(id));
    }
    QFuture<void> prefetchPreviews(const QList<ClipID>&) override { return QtFuture::makeReadyFuture(); }
    void invalidatePreviews(const std::optional<QSet<ClipID>>&) override {}
};

class CompletedOnboarding final : public OnboardingServicing {
public:
    bool hasCompletedPrivacyOnboarding() const override { return true; }
    void setHasCompletedPrivacyOnboarding(bool) override {}
};

} // namespace tovarine::bench
