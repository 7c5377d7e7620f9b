#pragma once
// The part of a calibration window that the main window hands over when it opens one: the
// test's window keeps the callbacks, so a test can call them as the real window would, and
// says whether a calibration was applied as the test sets it.
#include "calibration/ProjectorCalibrationDialog.h"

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
