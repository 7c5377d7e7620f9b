#pragma once
// Scenes seen through a projector or camera for the view mesh and UV look-up table commands,
// and the watchers that answer their dialogs and message boxes from the dialogs' own event
// loops.
#include "tests/app/threedview_fixture.h"
#include "tests/dialog_answers.h"

#include "scene/core/SceneObject.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace lens_test {

using GuideObject = D3D11SceneWidget::GuideObject;

// A projector (kind 3) or camera (kind 4) at the origin looking down -z, throw ratio 1.
inline GuideObject lensObject(int kind, const QString &name, int width, int height)
{
    GuideObject lens;
    lens.kind = kind;
    lens.name = name;
    lens.resolutionWidth = width;
    lens.resolutionHeight = height;
    lens.throwRatio = 1.0f;
    lens.lensShiftY = 0.0f;
    return lens;
}

// A plain plane "Screen" square to the lens at the distance.
inline GuideObject screen(float halfWidth, float halfHeight, float distance)
{
    GuideObject plane;
    plane.kind = 1;
    plane.name = QStringLiteral("Screen");
    plane.halfWidth = halfWidth;
    plane.halfHeight = halfHeight;
    plane.positionZ = -distance;
    plane.textureVisible = false;
    return plane;
}

// The shown dialog that passes the test, or null.
inline QDialog *shownDialog(const std::function<bool(QDialog *)> &test)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && test(dialog))
            return dialog;
    }
    return nullptr;
}

// Hands the next shown dialog that passes the test to `answer`, polling every 20 ms from the
// event loop; gives up after 10 s.
inline void whenDialogShown(const std::function<bool(QDialog *)> &test, const std::function<void(QDialog *)> &answer)
{
    auto *poll = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, clock, test, answer] {
        QDialog *dialog = shownDialog(test);
        if (!dialog && clock->elapsed() < 10000)
            return;
        poll->stop();
        poll->deleteLater();
        delete clock;
        if (dialog)
            answer(dialog);
    });
    poll->start();
}

// Records every message box shown while it is alive and closes it.
struct BoxWatch {
    QStringList titles;
    QStringList texts;
    QTimer poll;
    void arm()
    {
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            if (auto *box = shownWindow<QMessageBox>()) {
                titles << box->windowTitle();
                texts << box->text();
                box->accept();
            }
        });
        poll.start();
    }
};

} // namespace lens_test
