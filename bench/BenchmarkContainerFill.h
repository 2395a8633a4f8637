#pragma once

#include "BenchClips.h"

#include "assembly/AppContainer.h"
#include "diagnostics/PrivacyLogger.h"
#include "services/PreferenceStores.h"
#include "storage/repositories/SQLiteClipRepository.h"
#include "storage/repositories/SQLitePayloadRepository.h"
#include "storage/repositories/SQLiteSearchRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <algorithm>
#include <cstdio>

namespace tovarine::bench {

/// Writes `size` numbered clips through the container's repositories in transactions
/// of 10,000: one in a hundred an image of 16 KB (a payload file), the rest text with
/// its search text.
inline void fillContainer(AppContainer& container, int size)
{
    constexpr qsizetype imageBytes = 16 * 1024;
    const QByteArray image(imageBytes, 'i');
    for (int start = 0; start < size; start += 10000) {
        container.database().transaction([&] {
            for (int i = start; i < std::min(start + 10000, size); ++i) {
                const bool isImage = i % 100 == 0;
                const ClipMetadata clip = numberedClip(isImage ? ClipKind::Image : ClipKind::Text, i);
                container.clipRepository().insert(clip);
                const QString text = QStringLiteral("Copied text number %1 with a little more to it").arg(i);
                container.payloadRepository().put(
                    isImage ? ClipPayload{clip.id, ClipKind::Image, image, std::nullopt, std::nullopt}
                            : ClipPayload{clip.id, ClipKind::Text, text.toUtf8(), text, std::nullopt});
                container.searchRepository().index(clip, isImage ? std::nullopt : std::optional<QString>(text));
            }
        });
    }
}

/// Fills the production store of the current (private) home with `size` clips as
/// `fillContainer` does, past the first-run sheet, and closes it for a child to open.
inline void fillPrivateStore(int size)
{
    std::fprintf(stderr, "filling a store of %d clips...\n", size);
    AppContainer container(std::nullopt, PrivacyLogger::noop());
    fillContainer(container, size);
    // A history this long belongs to someone past the first-run sheet.
    container.onboardingService().setHasCompletedPrivacyOnboarding(true);
}

} // namespace tovarine::bench
