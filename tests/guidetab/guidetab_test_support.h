#pragma once
// Small fixtures shared by the guide tab's tests.
#include "guidetab/GuideTab.h"

#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QStringList>
#include <QtGlobal>

// Puts a zoom into the record and the hidden zoom box without reaching a handler.
inline void setZoom(GuideTab &tab, double zoom)
{
    tab.guideSettings.zoom = zoom;
    const QSignalBlocker block(tab.zoomSpin);
    tab.zoomSpin->setValue(zoom);
}

// Collects the "[GuideZoomPerf]" lines written while it lives.
class PerfLineCapture {
public:
    PerfLineCapture()
    {
        lines().clear();
        previous = qInstallMessageHandler(&PerfLineCapture::handle);
    }
    ~PerfLineCapture() { qInstallMessageHandler(previous); }
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (message.contains(QLatin1String("[GuideZoomPerf]")))
            lines().append(QStringLiteral("%1 %2").arg(type == QtInfoMsg ? "info" : "other", message));
    }
    QtMessageHandler previous = nullptr;
};
