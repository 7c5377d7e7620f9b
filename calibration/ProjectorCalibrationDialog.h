#pragma once
// The calibration window of one projector of one 3D view, as the main window's registry
// of open windows sees it: the queries and hand-overs that the window's walks over the
// registry need (view capture, copying and deleting objects). The window itself, with its
// point views, table and solver, derives from this.
#include "scene/core/SceneCalibrationRecords.h"

#include <QDialog>
#include <QString>

#include <functional>

class D3D11SceneWidget;

class ProjectorCalibrationDialog : public QDialog {
public:
    using QDialog::QDialog;
    ~ProjectorCalibrationDialog() override = default;

    // Pointer comparison; false once the window has been detached.
    virtual bool isForScene(const D3D11SceneWidget *scene) const = 0;
    // The object index of the window's projector.
    virtual int projectorIndex() const = 0;
    // The projector chooser's text, trimmed.
    virtual QString projectorName() const = 0;
    // Stops timers and outputs and forgets the scene and its callbacks; called before the
    // main window closes the window.
    virtual void detachScene() = 0;
    // The matched points into the projector object, without a change notification.
    virtual void flushMatchesToProjector() = 0;
    // The options as the window's controls show them now.
    virtual GuideProjectorCalibrationSettings calibrationSettings() const = 0;
    // An object of the window's scene changed; true when it was the calibration target and
    // the window redrew what it shows of it.
    virtual bool handleObjectChanged(int objectIndex) = 0;
    // Objects of the window's scene were added, removed or shown otherwise; a window that
    // offers objects to choose from refreshes its choice.
    virtual void handleSceneChanged() {}
    // An object of the window's scene was moved or its optics changed.
    virtual void handleTransformChanged() {}

    // What the main window hands each window when it opens it, and reads when it ends.
    // Every option change goes to the settings callback, which stores the options on the
    // projector; Export LUT and Update LUT are usable only while their callback is set.
    using SettingsChangedCallback = std::function<void(const GuideProjectorCalibrationSettings &)>;
    virtual void setSettingsChangedCallback(SettingsChangedCallback callback) = 0;
    virtual void setExportUvLutCallback(std::function<void()> callback) = 0;
    virtual void setUpdateUvLutCallback(std::function<void()> callback) = 0;
    // Called after a calibration or a matrix import changed the projector object.
    virtual void setProjectorChangedCallback(std::function<void()> callback) = 0;
    // True once a calibration was applied (or a matrix imported) in this window.
    virtual bool calibrationApplied() const = 0;
};
