#pragma once

#include "support/FakeWakeSource.h"

#include "shell/AppDelegate.h"
#include "shell/AppRuntime.h"
#include "shell/ClipboardStudioPanel.h"
#include "shell/ClipboardStudioPanelController.h"
#include "shell/FocusAudit.h"

#include "main/MainClipboardViewModel.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

namespace tovarine::test {

/// Private data, settings and runtime folders for each runtime; with `failing`,
/// the app's data folder is a regular file, so the store cannot start.
struct Folders {
    QTemporaryDir root;
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");

    explicit Folders(bool failing = false)
    {
        for (const char* name : {"data", "config", "runtime"}) {
            const QString path = root.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        if (failing) {
            QFile blocker(root.filePath(QStringLiteral("data/com.hollbeck.tovarine")));
            blocker.open(QIODevice::WriteOnly);
        }
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("runtime")).toUtf8());
    }

    ~Folders()
    {
        qputenv("XDG_DATA_HOME", previousData);
        qputenv("XDG_CONFIG_HOME", previousConfig);
        qputenv("XDG_RUNTIME_DIR", previousRuntime);
    }
};

/// A runtime over its own folders and a delegate configured from it, studio shown.
struct Launched {
    Folders folders;
    std::unique_ptr<AppRuntime> runtime;
    std::unique_ptr<AppDelegate> delegate;

    explicit Launched(bool failing = false, bool firstRun = false)
        : folders(failing)
        , runtime(std::make_unique<AppRuntime>())
        , delegate(std::make_unique<AppDelegate>(AppDelegate::Dependencies{
              .focusAudit = ShellFocusAudit::shared(),
              .makeStudio = {},
              .makeWakeSource = [] { return std::make_unique<FakeWakeSource>(); },
              .statusIconPath = {},
          }))
    {
        // Past the first-run sheet unless the case is about it: the sheet takes the keyboard.
        if (!firstRun)
            runtime->viewModel().completeOnboarding();
        AppRuntimeRegistry::current = runtime.get();
        delegate->applicationDidFinishLaunching();
    }

    ~Launched()
    {
        delegate.reset();
        runtime.reset();
    }

    ClipboardStudioPanel& panel() const { return delegate->overlayController()->panel(); }
    bool panelActive() const { return panel().isVisible() && QGuiApplication::focusWindow() == panel().windowHandle(); }
};

} // namespace tovarine::test
