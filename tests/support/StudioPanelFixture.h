/*
 * Builds a real panel with minimal content and hands it to a controller whose surroundings are
 * fixed: one screen, a still pointer and callbacks with constant answers. Tests then drive the
 * controller and read the outcome from the panel, the two logs and the recorded commands.
 */
#pragma once

#include "support/RecordingAppCommandController.h"
#include "support/TestSupport.h"

#include "shell/ClipboardStudioPanel.h"
#include "shell/ClipboardStudioPanelController.h"
#include "shell/FocusAudit.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace tovarine::test {

/// A real studio panel and its controller over recording collaborators, on one
/// 1920×1080 screen, for tests of what moves the panel about.
struct StudioPanelFixture {
    RecordingLog log;
    // Kept apart from `log`, so focus audit entries do not mix with the panel's diagnostics.
    RecordingLog audit;
    ShellFocusAudit focusAudit{true, audit.logger(), [] { return std::optional<QString>(); }};
    RecordingAppCommandController commands;
    std::shared_ptr<ClipboardStudioPanelController> controller;

    StudioPanelFixture()
    {
        auto panel = std::make_unique<ClipboardStudioPanel>(log.logger());
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        // Gives the panel a child that can take keyboard focus.
        layout->addWidget(new QLineEdit(content));
        panel->setContent(content);
        // The second rectangle leaves out the top 30 pixels: 30 + 1050 reaches the same bottom
        // edge, 1080.
        const StudioScreen screen{{0, 0, 1920, 1080}, {0, 30, 1920, 1050}};
        controller = ClipboardStudioPanelController::create({
            .panel = std::move(panel),
            .commandController = commands,
            .activationAction = [] {},
            .deactivationAction = [] {},
            .shouldAutoHideOnResignKey = [] { return true; },
            .selectedClipShortcutHandler = [](SelectedClipPanelShortcutAction) { return false; },
            .diagnosticsLogger = log.logger(),
            .focusAudit = focusAudit,
            .pointer = [] { return QPoint(100, 100); },
            .screens =
                [screen] {
                    return StudioScreens{{screen}, screen};
                },
        });
    }

    // The controller owns the panel, so the reference is good only as long as the controller
    // lives.
    ClipboardStudioPanel& panel() const { return controller->panel(); }
};

} // namespace tovarine::test
