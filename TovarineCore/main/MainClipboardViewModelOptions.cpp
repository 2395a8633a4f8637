/*
 * Loads the open-in, save and share options of the selected clip, each as a separate job on the
 * model's pool. A restart invalidates the earlier loads, publishes states without options for the
 * clip and starts three new loads that share one generation number. Each load describes what is
 * special about it in an OptionLoad, and a single template does the waiting, the service call, the
 * logging and the hand-over to the main thread. An answer is published only while its generation
 * and its clip are still the current ones.
 */
#include "main/MainClipboardViewModel.h"

#include "main/MainClipboardViewModelInbox.h"
#include "services/ClipOpenInService.h"
#include "services/ClipSaveShareServices.h"

#include <QtConcurrent/QtConcurrentRun>

namespace tovarine {

/// What sets one kind of option load apart from the others.
template <class Value, class Service> struct MainClipboardViewModel::OptionLoad {
    // The job keeps the address of this object, so the service must outlive the jobs still on the
    // pool.
    Service& service;
    // Refers to the model's own slot for the token, which is how a const load can still store a
    // fresh token there.
    CancelToken& task;
    Value MainClipboardViewModel::*published;
    void (MainClipboardViewModel::*changed)();
    AppLogCategory category;
    QString operation;
    // Goes to the log only; the published failure carries the user-facing description of the
    // error.
    QString message;
    /// The failed form for the clip with the error's text.
    Value (*failed)(const ClipID& id, const QString& message);
    ClipID id;
    qint64 generation;
};

// These states carry the clip's ID but neither options nor an error, so nothing from the
// previously selected clip stays visible while the loads run.
void MainClipboardViewModel::publishLoadingActionOptions(const ClipID& id)
{
    OpenInOptionsViewState openIn;
    openIn.clipID = id;
    publish(m_selectedOpenInOptions, openIn, &MainClipboardViewModel::selectedOpenInOptionsChanged);
    publish(m_selectedSaveOptions, ClipSaveOptionsViewState{id, std::nullopt, std::nullopt},
            &MainClipboardViewModel::selectedSaveOptionsChanged);
    publish(m_selectedShareOptions, ClipShareOptionsViewState{id, std::nullopt, std::nullopt},
            &MainClipboardViewModel::selectedShareOptionsChanged);
}

void MainClipboardViewModel::loadOpenInOptions(const ClipID& id, qint64 generation)
{
    startOptionLoad(OptionLoad<OpenInOptionsViewState, ClipOpenInServicing>{
        m_openInService, m_openInOptionsTask, &MainClipboardViewModel::m_selectedOpenInOptions,
        &MainClipboardViewModel::selectedOpenInOptionsChanged, AppLogCategory::OpenIn,
        QStringLiteral("refresh-open-in-options"), QStringLiteral("Refreshing open-in options failed"),
        [](const ClipID& clip, const QString& message) {
            return OpenInOptionsViewState(clip, std::nullopt, {}, false, message);
        },
        id, generation});
}

void MainClipboardViewModel::loadSaveOptions(const ClipID& id, qint64 generation)
{
    startOptionLoad(OptionLoad<ClipSaveOptionsViewState, ClipSaveServicing>{
        m_saveService, m_saveOptionsTask, &MainClipboardViewModel::m_selectedSaveOptions,
        &MainClipboardViewModel::selectedSaveOptionsChanged, AppLogCategory::Share,
        QStringLiteral("refresh-save-options"), QStringLiteral("Refreshing save options failed"),
        [](const ClipID& clip, const QString& message) {
            return ClipSaveOptionsViewState(clip, std::nullopt, message);
        },
        id, generation});
}

void MainClipboardViewModel::loadShareOptions(const ClipID& id, qint64 generation)
{
    startOptionLoad(OptionLoad<ClipShareOptionsViewState, ClipShareServicing>{
        m_shareService, m_shareOptionsTask, &MainClipboardViewModel::m_selectedShareOptions,
        &MainClipboardViewModel::selectedShareOptionsChanged, AppLogCategory::Share,
        QStringLiteral("refresh-share-options"), QStringLiteral("Refreshing share options failed"),
        [](const ClipID& clip, const QString& message) {
            return ClipShareOptionsViewState(clip, std::nullopt, message);
        },
        id, generation});
}

template <class Value, class Service>
void MainClipboardViewModel::startOptionLoad(const OptionLoad<Value, Service>& load)
{
    // The previous load of this kind was cancelled by the generation step before.
    load.task = std::make_shared<std::atomic<bool>>(false);
    // Copies each field it needs, because load is a temporary of the caller and is gone when the
    // wait ends. The token is shared, so a later load that replaces the slot leaves this one
    // holding its own.
    auto afterWait = [service = &load.service, published = load.published, changed = load.changed,
                      category = load.category, operation = load.operation, message = load.message,
                      failed = load.failed, id = load.id, generation = load.generation, token = load.task,
                      inbox = m_inbox, logger = m_logger, pool = &m_jobs] {
        // A load cancelled during the wait ends here and costs no service call.
        if (token->load())
            return;
        const QFuture<void> job = QtConcurrent::run(pool, [=] {
            std::optional<Value> value;
            QString failure;
            try {
                value = service->options(id);
            } catch (const std::exception& error) {
                // Logged even when superseded meanwhile.
                logger.log(AppLogLevel::Error, category, operation, message, {}, &error);
                failure = PrivacyLogger::userFacingDescription(error);
            }
            Inbox::post([=] {
                MainClipboardViewModel* model = inbox->model.data();
                // A cancelled value stops here, while a failure goes on to the generation and clip
                // check below.
                if (!model || (value && token->load()))
                    return;
                // A load started under generation 4 that answers when the model is at 5 is
                // dropped, even if the same clip is selected again.
                if (generation != model->m_selectedActionOptionsGeneration || model->m_selectedClipID != id)
                    return;
                model->publish(model->*published, value ? *value : failed(id, failure), changed);
            });
        });
        Q_UNUSED(job)
    };
    // Never inside the hub: a debounce of 0 still waits for the next turn of the event loop.
    if (m_selectedActionOptionsDebounceNanoseconds == 0)
        QMetaObject::invokeMethod(this, std::move(afterWait), Qt::QueuedConnection);
    else
        QTimer::singleShot(debounceInterval(m_selectedActionOptionsDebounceNanoseconds), Qt::PreciseTimer, this,
                           std::move(afterWait));
}

void MainClipboardViewModel::restartSelectedActionOptionLoads()
{
    if (!m_selectedClipID)
        return;
    // A copy, so the three loads name the same clip even if m_selectedClipID changes along the
    // way.
    const ClipID id = *m_selectedClipID;
    invalidateSelectedActionOptions();
    // Read after the invalidation, so the loads carry the number their answers will be compared
    // with.
    const qint64 generation = m_selectedActionOptionsGeneration;
    publishLoadingActionOptions(id);
    loadOpenInOptions(id, generation);
    loadSaveOptions(id, generation);
    loadShareOptions(id, generation);
}

} // namespace tovarine
