#pragma once
// An update controller on a plain window whose host callbacks record what the window
// would show; warnings are recorded instead of shown.
#include "online/UpdateController.h"
#include "online/WebServiceClient.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <memory>

struct ControllerFixture {
    QWidget window;
    QList<StartupApiState> statuses;
    QStringList messages;
    QStringList warnings;
    int quitRequests = 0;
    int maybeSaveQuestions = 0;
    int saveOrDiscardQuestions = 0;
    bool maybeSaveAnswer = true;
    std::unique_ptr<UpdateController> controller;

    ControllerFixture()
    {
        UpdateController::Host host;
        host.window = &window;
        host.setStartupApiStatus = [this](const QString &text, const QColor &color, const QString &toolTip) {
            statuses.append({text, color, toolTip});
        };
        host.showStatusMessage = [this](const QString &text, int) { messages.append(text); };
        host.maybeSaveBeforeClose = [this] {
            ++maybeSaveQuestions;
            return maybeSaveAnswer;
        };
        host.saveOrDiscardBeforeUpdate = [this] { ++saveOrDiscardQuestions; };
        host.quitForUpdate = [this] { ++quitRequests; };
        controller = std::make_unique<UpdateController>(std::move(host), nullptr);
        controller->showWarning = [this](QWidget *, const QString &text) { warnings.append(text); };
    }

    StartupApiState lastStatus() const { return statuses.isEmpty() ? StartupApiState{} : statuses.last(); }
    QString lastStatusText() const { return lastStatus().text; }
};
