/*
 * Replaces the two sides of saving a clip: the questions to the user get preset answers, and the
 * writing goes to the real writer while being observed. Tests set the answers and the hook
 * beforehand, then read back what was asked, how many copies returned and which thread wrote last.
 */
#pragma once

#include "browser/ClipSavePresenting.h"
#include "browser/FileManagerClipSaveWriter.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace tovarine::test {

/// Answers the save dialogs with preset places (none: cancelled) and counts the questions.
class ScriptedSaveDestination final : public ClipSaveDestinationPresenting {
public:
    std::optional<QString> chooseSaveURL(const ClipSaveDataItem& item) override
    {
        ++questions;
        askedFor = item;
        return file;
    }
    std::optional<QString> chooseFolder(const ClipSaveFileItem&) override
    {
        // Unlike the file question, this leaves askedFor as it was.
        ++questions;
        return folder;
    }

    std::optional<QString> file;
    std::optional<QString> folder;
    std::optional<ClipSaveDataItem> askedFor;
    int questions = 0;
};

/// The real writer, with a hook run before each copy on the worker thread.
class HookedSaveWriter final : public ClipSaveWriting {
public:
    explicit HookedSaveWriter(ClipSaveFileCalls calls = ClipSaveFileCalls::system())
        : m_files(std::move(calls))
    {
    }

    void writeData(const QByteArray& data, const QString& path) override
    {
        calledOn = QThread::currentThread();
        m_files.writeData(data, path);
    }
    bool exists(const QString& path) override { return m_files.exists(path); }
    bool copyItem(const QString& source, const QString& destination) override
    {
        calledOn = QThread::currentThread();
        if (beforeCopy)
            beforeCopy(destination);
        const bool copied = m_files.copyItem(source, destination);
        // Counts failed copies too, and only once the call has returned, so a hook in the second
        // copy still sees 1.
        ++copies;
        return copied;
    }
    void cancel() override { m_files.cancel(); }

    std::function<void(const QString& destination)> beforeCopy;
    // Atomic, like the count below, because the worker writes it while the test's thread may read
    // it.
    std::atomic<QThread*> calledOn{nullptr};
    std::atomic<int> copies{0};

private:
    FileManagerClipSaveWriter m_files;
};

} // namespace tovarine::test
