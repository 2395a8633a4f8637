#pragma once

#include "support/MainViewModelFixture.h"

#include "presentation/PreferenceSettingsViewModels.h"
#include "services/PreferenceStores.h"

#include <QTemporaryDir>

namespace tovarine::test {

/// The main view model over fakes and the list presentation over a real settings
/// file in a temporary folder.
struct BrowserFixture {
    BrowserFixture()
        : defaults(folder.filePath(QStringLiteral("Tovarine.conf")))
        , listStore(defaults, QString::fromLatin1(preferenceKeys::clipListPresentation))
        , presentation(listStore)
    {
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    SettingsClipListPresentationPreferenceStore listStore;
    ClipListPresentationViewModel presentation;
    MainViewModelFixture main;
};

} // namespace tovarine::test
