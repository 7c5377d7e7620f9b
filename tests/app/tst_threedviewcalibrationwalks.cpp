// Deleting and copying 3D objects with calibration windows open, on real 3D View tabs under
// Xvfb: the windows of the projectors that go are announced, leave the registry, are
// detached before they close and are deleted; the others, and those of other views, stay;
// a copy first stores the matches of the scene's windows; an object's change reaches the
// windows of its scene. The windows are written for the test: the window sees only their
// queries.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "calibration/ProjectorCalibrationDialog.h"
#include "tests/app/calibration_test_window.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "tests/dialog_answers.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace {

// What the windows were told, in order, across all of them.
QStringList events;

class TestCalibrationWindow : public RecordingCalibrationWindow {
public:
    TestCalibrationWindow(const D3D11SceneWidget *scene, int index, const QString &name)
        : RecordingCalibrationWindow(&events, scene, index, name)
    {
        setAttribute(Qt::WA_DeleteOnClose);
    }
};

D3D11SceneWidget *addView(MainWindow &window)
{
    window.show3DView(nullptr);
    return window.threeDViewTabs.constLast()->state()->sceneWidget;
}

QPointer<ProjectorCalibrationDialog> openWindow(MainWindow &window, D3D11SceneWidget *scene, int index,
                                                const QString &name)
{
    auto *dialog = new TestCalibrationWindow(scene, index, name);
    dialog->show();
    window.calibrationDialogs.insert(
        QStringLiteral("%1:%2").arg(quintptr(scene), 0, 16).arg(index), QPointer<ProjectorCalibrationDialog>(dialog));
    return dialog;
}

// Answers every box shown until `stopAfterMs` of quiet: Yes where there is one, else OK.
struct Answers {
    QStringList texts;
    bool pressEnterAtQuestion = false;
    void start()
    {
        whenShown<QMessageBox>([this](QMessageBox *box) {
            texts << box->text();
            if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
                if (pressEnterAtQuestion)
                    QTest::keyClick(box, Qt::Key_Return);
                else
                    yes->click();
            } else {
                box->accept();
            }
            start();
        }, 1500);
    }
};

} // namespace

class TestThreeDViewCalibrationWalks : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void init() { events.clear(); }

    // The projectors selected decide which windows go; the text names one window's projector
    // ("Projector" when it has no name) or speaks of several.
    void deletingProjectorsClosesTheirWindows_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QStringList>("closed");
        QTest::newRow("one named") << QList<int>{0} << QStringLiteral(
            "The Projector Calibration window will close because its projector \"Left\" is being deleted.")
                                   << QStringList{QStringLiteral("Left")};
        QTest::newRow("one nameless") << QList<int>{2} << QStringLiteral(
            "The Projector Calibration window will close because its projector \"Projector\" is being deleted.")
                                      << QStringList{QStringLiteral(" ")};
        QTest::newRow("several") << QList<int>{0, 2}
                                 << QStringLiteral(
                                        "Projector Calibration windows will close because their projectors are being "
                                        "deleted.")
                                 << QStringList{QStringLiteral("Left"), QStringLiteral(" ")};
        QTest::newRow("no window among them") << QList<int>{3} << QString() << QStringList();
    }
    void deletingProjectorsClosesTheirWindows()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QString, warning);
        QFETCH(QStringList, closed);
        MainWindow window;
        D3D11SceneWidget *scene = addView(window);
        for (const char *name : {"Left", "Right", "Nameless", "Wall"})
            scene->addProjector(QString::fromLatin1(name), 520, 260, -200001);
        D3D11SceneWidget *other = addView(window);
        other->addProjector(QStringLiteral("Elsewhere"), 520, 260, -200001);
        window.activate3DViewTab(window.threeDViewTabs.constFirst());

        QHash<QString, QPointer<ProjectorCalibrationDialog>> windows;
        windows.insert(QStringLiteral("Left"), openWindow(window, scene, 0, QStringLiteral("Left")));
        windows.insert(QStringLiteral("Right"), openWindow(window, scene, 1, QStringLiteral("Right")));
        windows.insert(QStringLiteral(" "), openWindow(window, scene, 2, QStringLiteral(" ")));
        // The same projector index in another view.
        windows.insert(QStringLiteral("Elsewhere"), openWindow(window, other, 0, QStringLiteral("Elsewhere")));
        // A window already gone leaves an entry behind.
        QPointer<ProjectorCalibrationDialog> stale = openWindow(window, scene, 3, QStringLiteral("Gone"));
        delete stale.data();
        QCOMPARE(window.calibrationDialogs.size(), 5);

        std::vector<int> indices(selected.begin(), selected.end());
        scene->setSelectedObjectIndices(indices, indices.front());
        Answers answers;
        answers.start();
        QVERIFY(scene->deleteSelectedObjects());
        QTest::qWait(1700);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(answers.texts.size(), warning.isEmpty() ? 1 : 2);
        if (!warning.isEmpty())
            QCOMPARE(answers.texts.at(1), warning);
        QCOMPARE(scene->objectCount(), 4 - int(selected.size()));
        for (auto it = windows.cbegin(); it != windows.cend(); ++it) {
            const bool gone = closed.contains(it.key());
            QVERIFY2(gone == it.value().isNull(), qPrintable(it.key()));
            if (gone)
                QVERIFY(events.indexOf(QStringLiteral("detach %1").arg(it.key()))
                        < events.indexOf(QStringLiteral("close %1 detached").arg(it.key())));
        }
        // The stale entry goes only while affected windows are closed.
        QCOMPARE(window.calibrationDialogs.size(), closed.isEmpty() ? 5 : 4 - int(closed.size()));
        qDeleteAll(window.calibrationDialogs);
    }

    // Enter at the question answers No: no window is touched, nothing deleted.
    void noAtTheQuestionKeepsTheWindows()
    {
        MainWindow window;
        D3D11SceneWidget *scene = addView(window);
        scene->addProjector(QStringLiteral("Left"), 520, 260, -200001);
        QPointer<ProjectorCalibrationDialog> left = openWindow(window, scene, 0, QStringLiteral("Left"));
        scene->selectObject(0);
        Answers answers;
        answers.pressEnterAtQuestion = true;
        answers.start();
        QVERIFY(!scene->deleteSelectedObjects());
        QCOMPARE(answers.texts, QStringList{QStringLiteral("Delete \"Left\" from the 3D View?")});
        QVERIFY(left);
        QVERIFY(events.isEmpty());
        QCOMPARE(window.calibrationDialogs.size(), 1);
        delete left.data();
    }

    // Copying stores the matches of this scene's open windows only.
    void copyingStoresTheMatchesOfTheScenesWindows()
    {
        MainWindow window;
        D3D11SceneWidget *scene = addView(window);
        scene->addProjector(QStringLiteral("Left"), 520, 260, -200001);
        D3D11SceneWidget *other = addView(window);
        QPointer<ProjectorCalibrationDialog> here = openWindow(window, scene, 0, QStringLiteral("Here"));
        QPointer<ProjectorCalibrationDialog> there = openWindow(window, other, 0, QStringLiteral("There"));
        window.activate3DViewTab(window.threeDViewTabs.constFirst());
        scene->selectObject(0);
        window.copySelected3DObjects();
        QCOMPARE(events, QStringList{QStringLiteral("flush Here")});
        QCOMPARE(window.copied3DObjectCount, 1);
        delete here.data();
        delete there.data();
    }

    // A change of an object reaches the open windows of its own scene, whichever view is
    // active, and those of other views hear nothing.
    void objectChangesReachTheScenesWindows()
    {
        MainWindow window;
        D3D11SceneWidget *scene = addView(window);
        scene->addProjector(QStringLiteral("Left"), 520, 260, -200001);
        scene->addBox(QStringLiteral("Target"), 1000, 1000, 1000, -200006);
        D3D11SceneWidget *other = addView(window);
        QPointer<ProjectorCalibrationDialog> first = openWindow(window, scene, 0, QStringLiteral("First"));
        QPointer<ProjectorCalibrationDialog> second = openWindow(window, scene, 1, QStringLiteral("Second"));
        QPointer<ProjectorCalibrationDialog> there = openWindow(window, other, 0, QStringLiteral("There"));
        QPointer<ProjectorCalibrationDialog> gone = openWindow(window, scene, 2, QStringLiteral("Gone"));
        delete gone.data();
        events.clear();
        QCOMPARE(window.activeThreeDViewTab, window.threeDViewTabs.constLast());

        scene->selectObject(1);
        QImage picture(8, 8, QImage::Format_RGBA8888);
        picture.fill(Qt::red);
        QVERIFY(scene->setLayerTextureImage(0, picture, -1, QString()));
        events.sort(); // the registry is a hash
        QCOMPARE(events, (QStringList{QStringLiteral("changed First 1"), QStringLiteral("changed Second 1")}));
        delete first.data();
        delete second.data();
        delete there.data();
    }
};

QTEST_MAIN(TestThreeDViewCalibrationWalks)
#include "tst_threedviewcalibrationwalks.moc"
