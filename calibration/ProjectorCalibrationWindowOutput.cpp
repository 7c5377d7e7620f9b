// The calibration window's live output of its projector pane: the Output list and the
// Name field, the choice kept on the projector object, and the frame loop.
#include "calibration/ProjectorCalibrationWindow.h"

#include "platform/spout/Spout.h"
#include "scene/live/NdiRuntime.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

namespace {

QString projectorDisplayName(const D3D11SceneWidget *scene, int index)
{
    if (!scene)
        return QString();
    const QList<QString> names = scene->objectDisplayNames();
    return index >= 0 && index < names.size() ? names[index].trimmed() : QString();
}

} // namespace

void ProjectorCalibrationWindow::loadOutputFromProjector()
{
    if (!scene)
        return;
    outputLoading = true;
    const int index = projectorIndex();
    storedSettings.outputMode = scene->projectorCalibrationOutputMode(index);
    storedSettings.outputName = scene->projectorCalibrationOutputName(index).trimmed();
    {
        const QSignalBlocker blocker(outputList);
        outputList->setCurrentIndex(-1);
    }
    {
        const QSignalBlocker blocker(outputNameEdit);
        outputNameEdit->setText(storedSettings.outputName);
    }
    outputLoading = false;
}

void ProjectorCalibrationWindow::rebuildOutputList()
{
    if (!outputList || !outputNameEdit)
        return;
    const int wanted = outputList->currentIndex() >= 0 ? outputList->currentData().toInt()
                                                       : std::clamp(storedSettings.outputMode, 0, 2);
    {
        const QSignalBlocker blocker(outputList);
        outputList->clear();
        outputList->addItem(QStringLiteral("Off"), 0);
        int chosen = -1;
        if (spoutAvailable()) {
            outputList->addItem(QStringLiteral("Spout"), 1);
            if (wanted == 1)
                chosen = outputList->count() - 1;
        }
        if (ndiSenderAvailable()) {
            outputList->addItem(QStringLiteral("NDI"), 2);
            if (wanted == 2)
                chosen = outputList->count() - 1;
        }
        outputList->setCurrentIndex(chosen >= 0 ? chosen : 0);
    }
    const int mode = outputList->currentData().toInt();
    if (pointView && pointView->isOutputActive() != (mode != 0))
        pointView->setOutputActive(mode != 0);

    const QString display = projectorDisplayName(scene, projectorIndex());
    const QString automatic =
        display.isEmpty() ? QStringLiteral("Auto: TarvolentGuide Calibration Projector View")
                          : QStringLiteral("Auto: TarvolentGuide %1 #%2 Calibration View").arg(display).arg(projectorIndex() + 1);
    const QString tip = QStringLiteral("%1\n%2").arg(QStringLiteral("Optional Spout/NDI output name."), automatic);
    outputNameEdit->setPlaceholderText(QStringLiteral("Auto"));
    outputNameEdit->setToolTip(tip);
    outputNameLabel->setToolTip(tip);
    outputNameEdit->setEnabled(mode != 0);
    outputNameEdit->setVisible(mode != 0);
    outputNameLabel->setVisible(mode != 0);

    if (mode != 0) {
        outputTimer->setInterval(16);
        outputTimer->start();
    } else {
        outputTimer->setInterval(33);
        outputTimer->stop();
        releaseOutput();
    }
}

void ProjectorCalibrationWindow::storeOutputInProjector()
{
    if (!scene || !outputList || outputLoading)
        return;
    const int mode = outputList->currentIndex() >= 0 ? std::clamp(outputList->currentData().toInt(), 0, 2) : 0;
    const QString name = mode != 0 ? outputNameEdit->text().trimmed() : QString();
    storedSettings.outputMode = mode;
    storedSettings.outputName = name;
    scene->setProjectorCalibrationOutput(projectorIndex(), mode, name, true);
}

QString ProjectorCalibrationWindow::outputSenderName() const
{
    const QString typed = outputNameEdit ? outputNameEdit->text().trimmed() : QString();
    if (!typed.isEmpty())
        return typed;
    const int index = projectorIndex();
    const QString display = projectorDisplayName(scene, index);
    if (display.isEmpty() && index < 0)
        return QStringLiteral("TarvolentGuide Calibration Projector View");
    if (display.isEmpty())
        return QStringLiteral("TarvolentGuide Projector #%1 Calibration View").arg(index + 1);
    return QStringLiteral("TarvolentGuide %1 #%2 Calibration View").arg(display).arg(index + 1);
}

void ProjectorCalibrationWindow::sendOutputFrame()
{
    if (!scene || !pointView || !outputList)
        return;
    const int mode = outputList->currentIndex() >= 0 ? outputList->currentData().toInt() : 0;
    if (mode == 0) {
        releaseOutput();
        return;
    }
    const QString name = outputSenderName();
    if (activeOutputMode != 0 && (mode != activeOutputMode || name != activeOutputName))
        releaseOutput();
    if (!pointView->renderProjectorView(font()))
        return;
    const PointViewRenderer &renderer = pointView->renderer();
    const bool sent = scene->sendCalibrationView(renderer.offscreenTexture(), renderer.offscreenSize(), mode, name);
    // The scene opens the NDI sender on the first call but reports a frame only once its
    // read-back ring has filled, a few calls later. Counting the sender as active from the
    // first call lets a rename, Off or a detach in those first frames release it (releasing
    // a sender that was never made does nothing).
    if (sent || mode == 2) {
        activeOutputMode = mode;
        activeOutputName = name;
    }
}

void ProjectorCalibrationWindow::releaseOutput()
{
    if (scene && (activeOutputMode != 0 || !activeOutputName.isEmpty()))
        scene->releaseCalibrationViewOutput(activeOutputMode, activeOutputName);
    activeOutputMode = 0;
    activeOutputName.clear();
}
