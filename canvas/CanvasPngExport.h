#pragma once
// Export PNG of a whole canvas without holding up the window: the objects' pictures are
// gathered on the GUI thread one object per turn of the event loop (a guide picture is
// rendered by its guide tab), while a worker paints them and then encodes the file. A
// progress dialog shows how far it got; its Cancel stops the work and leaves no file under
// the chosen name.
#include "canvas/CanvasWidget.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

class CanvasPngExport : public QObject {
public:
    // `finished` is called once, with ok false and the reason on failure, and with ok false
    // and an empty reason after Cancel.
    CanvasPngExport(CanvasWidget *canvas, const QString &path, QWidget *dialogParent,
                    std::function<void(bool ok, const QString &reason)> finished);
    ~CanvasPngExport() override;

    void start();
    void cancel();
    bool isRunning() const { return running; }
    QProgressDialog *progressDialog() const { return dialog; }

    // What the GUI thread and the worker share.
    struct Shared;

private:
    void gatherNext();
    void workerDone(bool ok, const QString &reason);
    void finish(bool ok, const QString &reason);

    QPointer<CanvasWidget> canvas;
    QString path;
    std::function<void(bool, const QString &)> finishedCallback;
    QPointer<QWidget> dialogParent;
    CanvasExportPlan plan;
    QList<CanvasWidget::Object> objects; // copies taken at the start; the board may change
    int gathered = 0;
    bool running = false;
    QPointer<QProgressDialog> dialog;
    std::shared_ptr<Shared> shared;
};
