#pragma once
// The part of a calibration window that the main window hands over when it opens one: the
// test's window keeps the callbacks, so a test can call them as the real window would, and
// says whether a calibration was applied as the test sets it.
#include "calibration/ProjectorCalibrationDialog.h"

#include <QCloseEvent>
#include <QStringList>

#include <utility>

class CallbackKeepingCalibrationWindow : public ProjectorCalibrationDialog {
public:
    void setSettingsChangedCallback(SettingsChangedCallback callback) override
    {
        settingsChanged = std::move(callback);
    }
    void setExportUvLutCallback(std::function<void()> callback) override { exportUvLut = std::move(callback); }
    void setUpdateUvLutCallback(std::function<void()> callback) override { updateUvLut = std::move(callback); }
    void setProjectorChangedCallback(std::function<void()> callback) override
    {
        projectorChanged = std::move(callback);
    }
    bool calibrationApplied() const override { return applied; }

    SettingsChangedCallback settingsChanged;
    std::function<void()> exportUvLut;
    std::function<void()> updateUvLut;
    std::function<void()> projectorChanged;
    bool applied = false;
};

// A window that tells, into a list shared by the test's windows, what was done to it: its
// detachment (which also drops the two callbacks into the scene, as the real window does),
// its closing (still attached or not), a flush of its matches and an object change.
class RecordingCalibrationWindow : public CallbackKeepingCalibrationWindow {
public:
    RecordingCalibrationWindow(QStringList *events, const D3D11SceneWidget *scene, int index, const QString &name,
                               const GuideProjectorCalibrationSettings &options = {})
        : scene(scene), options(options), eventLog(events), index(index), name(name)
    {
    }
    bool isForScene(const D3D11SceneWidget *other) const override { return scene && other == scene; }
    int projectorIndex() const override { return index; }
    QString projectorName() const override { return name.trimmed(); }
    void detachScene() override
    {
        *eventLog << QStringLiteral("detach %1").arg(name);
        scene = nullptr;
        settingsChanged = nullptr;
        projectorChanged = nullptr;
    }
    void flushMatchesToProjector() override { *eventLog << QStringLiteral("flush %1").arg(name); }
    GuideProjectorCalibrationSettings calibrationSettings() const override { return options; }
    bool handleObjectChanged(int objectIndex) override
    {
        *eventLog << QStringLiteral("changed %1 %2").arg(name).arg(objectIndex);
        return false;
    }

    const D3D11SceneWidget *scene;
    GuideProjectorCalibrationSettings options;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        *eventLog << QStringLiteral("close %1 %2").arg(name, scene ? QStringLiteral("attached")
                                                                  : QStringLiteral("detached"));
        CallbackKeepingCalibrationWindow::closeEvent(event);
    }

private:
    QStringList *eventLog;
    int index;
    QString name;
};
