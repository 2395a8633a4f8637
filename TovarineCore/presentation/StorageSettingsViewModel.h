#pragma once

#include "model/StoragePreferences.h"
#include "presentation/PreferenceSettingsViewModelBase.h"

#include <QThreadPool>

#include <functional>
#include <optional>

namespace tovarine {

class DeletionServicing;
class StoragePreferenceStoring;

/// The storage settings: automatic clearing by age and count, the clear scope,
/// sync, and the two clears the user starts by hand behind one confirmation.
/// Every change saves the whole value (sync always off while it is unavailable)
/// and shows it once saved. A confirmed clear runs on a worker thread with
/// `isBusy` set, so a large history never stalls the window; its result is
/// applied back on the main thread. One clear at a time: requests and
/// confirmations while one runs are refused. Main thread only; nothing throws.
class StorageSettingsViewModel final : public PreferenceSettingsViewModelBase {
    Q_OBJECT
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool isShowingClearConfirmation READ isShowingClearConfirmation WRITE setShowingClearConfirmation NOTIFY
                   isShowingClearConfirmationChanged)
    Q_PROPERTY(bool includesCollectionListItems READ includesCollectionListItems WRITE setIncludesCollectionListItems
                   NOTIFY preferencesChanged)
    Q_PROPERTY(
        bool includesAliasedItems READ includesAliasedItems WRITE setIncludesAliasedItems NOTIFY preferencesChanged)
    Q_PROPERTY(bool isSyncEnabled READ isSyncEnabled WRITE setSyncEnabled NOTIFY preferencesChanged)

public:
    enum class PendingClearAction { ByScope, AllContent };

    /// `onCleared` runs on the main thread after every successful clear.
    StorageSettingsViewModel(StoragePreferenceStoring& preferenceStore, DeletionServicing& deletionService,
                             std::function<void()> onCleared, QObject* parent = nullptr);
    /// Waits for a clear still running.
    ~StorageSettingsViewModel() override;

    /// As stored, not normalized.
    const StoragePreferences& preferences() const { return m_preferences; }

    StorageAutoClearTime selectedAutoClearTime() const { return m_preferences.autoClearTime; }
    void setSelectedAutoClearTime(StorageAutoClearTime time);
    StorageAutoCleanQuantity selectedAutoCleanQuantity() const { return m_preferences.autoCleanQuantity; }
    void setSelectedAutoCleanQuantity(StorageAutoCleanQuantity quantity);
    bool includesCollectionListItems() const { return m_preferences.clearScope.includesCollectionListItems; }
    void setIncludesCollectionListItems(bool includes);
    bool includesAliasedItems() const { return m_preferences.clearScope.includesAliasedItems; }
    void setIncludesAliasedItems(bool includes);
    bool isSyncEnabled() const { return m_preferences.sync.isEnabled; }
    /// Saves false while sync is unavailable.
    void setSyncEnabled(bool enabled);
    bool isSyncAvailable() const { return m_preferences.sync.isAvailable; }

    bool isBusy() const { return m_isBusy; }
    bool isShowingClearConfirmation() const { return m_isShowingClearConfirmation; }
    /// The dialog clears it when it closes; the action stays pending.
    void setShowingClearConfirmation(bool showing);
    const std::optional<PendingClearAction>& pendingClearAction() const { return m_pendingClearAction; }
    QString clearConfirmationTitle() const;
    QString clearConfirmationMessage() const;

    /// Both requests do nothing while a clear runs.
    void requestClearOnceByScope();
    void requestClearAllContent();
    void cancelClear();
    /// Starts the pending clear: by scope trashes every unpinned clip; all content
    /// trashes every clip and then empties the trash. Success closes the
    /// confirmation and runs `onCleared`; a failure shows the redacted error and
    /// keeps the confirmation asking, so confirming again repeats the clear.
    /// Nothing happens with no action pending or while a clear runs.
    void confirmClear();

Q_SIGNALS:
    void preferencesChanged();
    void isBusyChanged();
    void isShowingClearConfirmationChanged();
    void pendingClearActionChanged();

private:
    void change(const std::function<void(StoragePreferences&)>& edit);
    void setPendingClearAction(const std::optional<PendingClearAction>& action);
    void setBusy(bool busy);
    void finishClear(PendingClearAction action, const std::optional<QString>& failure);

    StoragePreferences m_preferences;
    bool m_isBusy = false;
    bool m_isShowingClearConfirmation = false;
    std::optional<PendingClearAction> m_pendingClearAction;
    StoragePreferenceStoring& m_preferenceStore;
    DeletionServicing& m_deletionService;
    const std::function<void()> m_onCleared;
    QThreadPool m_worker;
};

} // namespace tovarine
