// Lidar tabs in the window: Add Tab, Edit > Undo, saving, the guide references of opened
// and merged projects, which tab an opened project shows, the Add Guide dialog, and
// closing with running workers.
#include <QtTest>

#include "app/MainWindow.h"
#include "guidetab/CheckedSpinBox.h"
#include "guidetab/GuideTab.h"
#include "guidetab/LayerListWidget.h"
#include "lidar/LidarScanWidget.h"
#include "lidar/LidarTab.h"
#include "lidar/LidarTransformPanel.h"
#include "lidar/LidarWorkerThread.h"
#include "platform/gpu/GpuDevice.h"
#include "project/ProjectDocument.h"
#include "tests/lidar/lidar_tab_test_support.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidgetAction>
#include <QLabel>

namespace {

std::unique_ptr<MainWindow> makeWindow()
{
    auto window = std::make_unique<MainWindow>();
    window->setProperty("skipStartupSample", true);
    window->askProjectQuestion = [](const MainWindow::ProjectQuestion &) { return QMessageBox::Ok; };
    window->showProjectInfo = [](const QString &, const QString &) {};
    window->confirmTabDeletion = [](const QString &) { return true; };
    return window;
}

GuideTab *addGuide(MainWindow &window, const QString &title)
{
    GuideSettings settings;
    settings.explain = title;
    settings.real_width = 4000;
    settings.real_height = 2500;
    settings.ensureCellColors();
    return window.addGuideTab(&settings, false, true, true);
}

GuideTab *guideTitled(MainWindow &window, const QString &title)
{
    for (GuideTab *tab : window.guideTabs()) {
        if (tab->title() == title)
            return tab;
    }
    return nullptr;
}

QAction *menuAction(MainWindow &window, const QString &menuTitle, const QString &text)
{
    for (QAction *top : window.menuBar()->actions()) {
        if (top->text() != menuTitle || !top->menu())
            continue;
        for (QAction *action : top->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

// A stuck driver call: the thread ignores its stop flag for a while.
class StuckWorker : public LidarWorkerThread {
protected:
    void run() override { QThread::msleep(5000); }
};

} // namespace

class TestLidarTabs : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void addTabMenuMakesALidarTab();
    void editUndoReachesTheTab();
    void editUndoFromTheMenuRestoresTheSelection();
    void onlyALidarTabSaves();
    void guideReferencesSurviveOpenAndMerge();
    void openingShowsOnlyTheSavedTab();
    void addGuideDialog();
    void closingWaitsOnceForAllWorkers();
    void quittingLetsTheTouchGo();
    void refusedPortStaysThroughTabAndClicks();
};

void TestLidarTabs::addTabMenuMakesALidarTab()
{
    auto window = makeWindow();
    QAction *entry = nullptr;
    for (QAction *top : window->menuBar()->actions()) {
        if (top->text() == QStringLiteral("Add Tab")) {
            for (QAction *action : top->menu()->actions()) {
                if (auto *button = qobject_cast<QWidgetAction *>(action); button && button->text() == "LiDAR")
                    entry = button;
            }
        }
    }
    QVERIFY(entry);
    auto *button = qobject_cast<QPushButton *>(static_cast<QWidgetAction *>(entry)->defaultWidget());
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("LiDAR"));
    button->click();
    QCOMPARE(window->lidarTabCount(), 1);
    const int index = window->mainTabs->indexOf(window->lidarTabs().first());
    QCOMPARE(window->mainTabs->tabText(index), QStringLiteral("LiDAR"));
    QCOMPARE(window->mainTabs->currentIndex(), index);
    QVERIFY(window->isStartPageTab(index + 1));
}

void TestLidarTabs::editUndoReachesTheTab()
{
    auto window = makeWindow();
    LidarTab *tab = window->addLidarTab(nullptr);
    QCoreApplication::processEvents();
    tab->beginUndoStep();
    tab->addTriggerZone();
    tab->commitUndoStep();
    QAction *undo = menuAction(*window, QStringLiteral("Edit"), QStringLiteral("Undo\tCtrl+Z"));
    QAction *redo = menuAction(*window, QStringLiteral("Edit"), QStringLiteral("Redo\tCtrl+Y"));
    QVERIFY(undo && redo);
    undo->trigger();
    QVERIFY(tab->triggerZones.isEmpty());
    redo->trigger();
    QCOMPARE(tab->triggerZones.size(), 1);
}

// As a user does it: a zone moved by typing into the transform panel, then Edit > Undo
// clicked in the menu. The zone is back, and it is what the panel, the list and the next
// edit act on, not the sensor the restore would otherwise leave current.
void TestLidarTabs::editUndoFromTheMenuRestoresTheSelection()
{
    auto window = makeWindow();
    window->resize(1600, 1000);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    LidarTab *tab = window->addLidarTab(nullptr);
    QCoreApplication::processEvents(); // the constructor's queued history reset
    QTest::mouseClick(tab->addRplidarSensorButton, Qt::LeftButton);
    QTRY_COMPARE(tab->undoStack.size(), 1);
    QTest::mouseClick(tab->addTriggerZoneButton, Qt::LeftButton);
    QTRY_COMPARE(tab->undoStack.size(), 2);
    const int zoneId = tab->triggerZones[0].id;
    const double sensorX = tab->sensors[0]->settings.value("translate_x_m").toDouble();

    QDoubleSpinBox *positionX = tab->transformPanel->positionXField;
    positionX->setFocus();
    positionX->selectAll();
    QTest::keyClicks(positionX, QStringLiteral("2"));
    QCOMPARE(tab->triggerZones[0].x, 2.0);
    QTRY_COMPARE(tab->undoStack.size(), 3);

    QAction *edit = nullptr;
    for (QAction *top : window->menuBar()->actions()) {
        if (top->text() == QStringLiteral("Edit"))
            edit = top;
    }
    QVERIFY(edit && edit->menu());
    QTest::mouseClick(window->menuBar(), Qt::LeftButton, {}, window->menuBar()->actionGeometry(edit).center());
    QTRY_VERIFY(edit->menu()->isVisible());
    QAction *undo = menuAction(*window, QStringLiteral("Edit"), QStringLiteral("Undo\tCtrl+Z"));
    QTest::mouseClick(edit->menu(), Qt::LeftButton, {}, edit->menu()->actionGeometry(undo).center());
    QTRY_COMPARE(tab->triggerZones[0].x, 0.0);

    QCOMPARE(tab->selectedObjectIds, QSet<int>{zoneId});
    QCOMPARE(tab->selectedZoneIndex, 0);
    QCOMPARE(tab->selectedSensorIndex, -1);
    QVERIFY(tab->zonePanel->isVisible());
    QVERIFY(!tab->sensorPanel->isVisible());
    QList<int> highlighted;
    for (QListWidgetItem *item : tab->objectList->selectedItems())
        highlighted << item->data(Qt::UserRole).toInt();
    QCOMPARE(highlighted, QList<int>{zoneId});
    QCOMPARE(tab->objectList->currentItem()->data(Qt::UserRole).toInt(), zoneId);

    // The next edit moves the zone again and leaves the sensor where it is.
    positionX->setFocus();
    positionX->selectAll();
    QTest::keyClicks(positionX, QStringLiteral("3"));
    QCOMPARE(tab->triggerZones[0].x, 3.0);
    QCOMPARE(tab->sensors[0]->settings.value("translate_x_m").toDouble(), sensorX);
}

void TestLidarTabs::onlyALidarTabSaves()
{
    QTemporaryDir dir;
    auto window = makeWindow();
    LidarTab *tab = window->addLidarTab(nullptr);
    tab->addTriggerZone();
    const QString path = dir.filePath(QStringLiteral("scan.tvp"));
    QVERIFY(window->saveProjectToPath(path, false));
    ProjectDocument read;
    QVERIFY(readProjectFile(path, &read, nullptr));
    QCOMPARE(read.entries.size(), 1);
    QCOMPARE(read.entries[0].kind, QStringLiteral("lidar"));
    QCOMPARE(read.entries[0].settings.value("trigger_zones").toArray().size(), 1);
}

// Each guide image shows its own guide whatever ids the opening window hands out and
// whatever order the guides were saved in.
void TestLidarTabs::guideReferencesSurviveOpenAndMerge()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("guides.tvp"));
    {
        auto window = makeWindow();
        GuideTab *hall0 = addGuide(*window, QStringLiteral("Hall 0"));
        GuideTab *hall1 = addGuide(*window, QStringLiteral("Hall 1"));
        // Saved order Hall 1, Hall 0: not the order of their ids.
        window->mainTabs->tabBar()->moveTab(window->mainTabs->indexOf(hall1), 0);
        LidarTab *tab = window->addLidarTab(nullptr);
        for (GuideTab *guide : {hall0, hall1})
            tab->addGuideImageObject(guide->title(), guide->guideImage(), MainWindow::guideSourceId(guide), 4.0, 2.5,
                                     QPointF(), QString(), nullptr);
        tab->tuioReferenceGuideId = MainWindow::guideSourceId(hall1);
        const QJsonObject stored = window->lidarTabProjectJson(tab);
        QCOMPARE(stored.value("guide_images").toArray().at(0).toObject().value("source_id").toInt(), 2);
        QCOMPARE(stored.value("guide_images").toArray().at(1).toObject().value("source_id").toInt(), 1);
        QCOMPARE(stored.value("tuio_reference_guide_id").toInt(), 1);
        // The tab's own JSON keeps live ids.
        QCOMPARE(tab->settingsJson().value("tuio_reference_guide_id").toInt(), MainWindow::guideSourceId(hall1));
        QVERIFY(window->saveProjectToPath(path, false));
    }

    const auto check = [](MainWindow &window, LidarTab *tab) {
        QVERIFY(tab);
        QCOMPARE(tab->guideImages.size(), 2);
        QCOMPARE(tab->guideImages[0].sourceId, MainWindow::guideSourceId(guideTitled(window, QStringLiteral("Hall 0"))));
        QCOMPARE(tab->guideImages[1].sourceId, MainWindow::guideSourceId(guideTitled(window, QStringLiteral("Hall 1"))));
        QCOMPARE(tab->guideImages[0].name, QStringLiteral("Hall 0"));
        QCOMPARE(tab->guideImages[1].name, QStringLiteral("Hall 1"));
        QVERIFY(!tab->guideImages[0].image.isNull() || (tab->guideImages[0].renderSource && tab->guideImages[0].renderSource->isValid()));
        QCOMPARE(tab->tuioReferenceGuideId, MainWindow::guideSourceId(guideTitled(window, QStringLiteral("Hall 1"))));
    };

    // Opened in a window that has handed out ids before.
    auto opened = makeWindow();
    for (int i = 0; i < 3; ++i)
        addGuide(*opened, QStringLiteral("Old %1").arg(i));
    QVERIFY(opened->loadProject(path, false));
    QVERIFY(MainWindow::guideSourceId(guideTitled(*opened, QStringLiteral("Hall 0"))) > 3);
    check(*opened, opened->lidarTabs().value(0));

    // Merged behind two open guides titled like the merged ones.
    auto merged = makeWindow();
    addGuide(*merged, QStringLiteral("Stage"));
    addGuide(*merged, QStringLiteral("Foyer"));
    QVERIFY(merged->mergeProject(path));
    check(*merged, merged->lidarTabs().value(0));
}

namespace {

// Which lidar tabs were shown, in the order they were.
class ShowRecorder : public QObject {
public:
    QList<QObject *> shown;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<LidarTab *>(watched))
            shown.append(watched);
        return false;
    }
};

} // namespace

// A project that was saved on its guide opens on the guide; the lidar tab on the way is
// built but not shown, so its scan view starts when the user goes to it. A merge shows its
// last lidar tab when it brings no guide or view.
void TestLidarTabs::openingShowsOnlyTheSavedTab()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("guide-first.tvp"));
    {
        auto window = makeWindow();
        GuideTab *guide = addGuide(*window, QStringLiteral("Hall"));
        window->addLidarTab(nullptr);
        window->mainTabs->setCurrentWidget(guide);
        QVERIFY(window->saveProjectToPath(path, false));
    }
    auto window = makeWindow();
    window->resize(1200, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    ShowRecorder recorder;
    qApp->installEventFilter(&recorder);
    QVERIFY(window->loadProject(path, false));
    qApp->removeEventFilter(&recorder);
    QCOMPARE(recorder.shown.size(), 0);
    QCOMPARE(window->mainTabs->currentWidget(), guideTitled(*window, QStringLiteral("Hall")));
    LidarTab *lidar = window->lidarTabs().value(0);
    QVERIFY(lidar && !lidar->isVisible());
    window->mainTabs->setCurrentWidget(lidar);
    QTRY_VERIFY(lidar->isVisible());

    // A merged project of lidar tabs alone leaves the last of them current.
    const QString lidarOnly = dir.filePath(QStringLiteral("lidar-only.tvp"));
    {
        auto source = makeWindow();
        source->addLidarTab(nullptr);
        source->addLidarTab(nullptr);
        QVERIFY(source->saveProjectToPath(lidarOnly, false));
    }
    window->mainTabs->setCurrentWidget(guideTitled(*window, QStringLiteral("Hall")));
    QVERIFY(window->mergeProject(lidarOnly));
    QCOMPARE(window->lidarTabs().size(), 3);
    QCOMPARE(window->mainTabs->currentWidget(), window->lidarTabs().constLast());
}

void TestLidarTabs::addGuideDialog()
{
    auto window = makeWindow();
    addGuide(*window, QStringLiteral("Hall 0"));
    GuideTab *second = addGuide(*window, QStringLiteral("Hall 1"));
    LidarTab *tab = window->addLidarTab(nullptr);
    QString rows;
    bool addWasDisabled = false;
    QTimer::singleShot(200, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        const QList<QCheckBox *> checks = dialog->findChildren<QCheckBox *>();
        QPushButton *add = nullptr;
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("Add Selected"))
                add = b;
        }
        addWasDisabled = add && !add->isEnabled();
        for (QLabel *label : dialog->findChildren<QLabel *>())
            rows += label->text() + QLatin1Char('|');
        // Select All first, then the first guide's row unticked again.
        checks.at(0)->setChecked(true);
        checks.at(1)->setChecked(false);
        if (add)
            add->click();
    });
    tab->addGuideImageButton->click();
    QVERIFY(addWasDisabled);
    QVERIFY2(rows.contains(QStringLiteral("Hall 1\n")), qPrintable(rows));
    QCOMPARE(tab->guideImages.size(), 1);
    QCOMPARE(tab->guideImages[0].sourceId, MainWindow::guideSourceId(second));
    QCOMPARE(tab->guideImages[0].name, QStringLiteral("Hall 1"));
    QCOMPARE(tab->guideImages[0].size, QSizeF(4.0, 2.5));
}

void TestLidarTabs::closingWaitsOnceForAllWorkers()
{
    QPointer<LidarWorkerThread> first, second;
    QElapsedTimer clock;
    {
        auto window = makeWindow();
        LidarTab *tab = window->addLidarTab(nullptr);
        tab->addRplidarSensor(QJsonObject());
        tab->addRplidarSensor(QJsonObject());
        for (const auto &sensor : tab->sensors) {
            sensor->worker = new StuckWorker;
            sensor->worker->start();
        }
        first = tab->sensors[0]->worker;
        second = tab->sensors[1]->worker;
        window->deleteTab(window->mainTabs->indexOf(tab));
        clock.start();
        QPointer<LidarTab> gone(tab);
        QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 10000);
    }
    // One bound of 3.5 s for both workers; one wait each would take at least 7 s.
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(first && second);
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull() && second.isNull(), 10000);
}

// Quitting while someone is tracked: the window goes, and the TUIO client hears in one last
// bundle that the touch is gone.
void TestLidarTabs::quittingLetsTheTouchGo()
{
    TuioReceiver receiver;
    QVERIFY(receiver.open());
    auto window = makeWindow();
    LidarTab *tab = window->addLidarTab(nullptr);
    TrackedPerson person(*tab, receiver);
    QVERIFY(person.waitUntilListed());
    const int sequence = TuioReceiver::fseq(receiver.bundles.last());
    receiver.bundles.clear();
    window.reset();
    receiver.read(200);
    QCOMPARE(receiver.bundles.size(), 1);
    QCOMPARE(TuioReceiver::alive(receiver.bundles[0]), QList<int>());
    QCOMPARE(TuioReceiver::fseq(receiver.bundles[0]), sequence + 1);
}

// Tab from a port typed out of range goes to the next main tab and back: the port stays as
// typed, in red, its range said; a click elsewhere in the panel keeps it too, and Connect and
// Sensor Network Settings refuse it (Tab once put 10940 back without a word).
void TestLidarTabs::refusedPortStaysThroughTabAndClicks()
{
    auto window = makeWindow();
    window->resize(1600, 1000);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    addGuide(*window, QStringLiteral("Wall"));
    LidarTab *tab = window->addLidarTab(nullptr);
    window->mainTabs->setCurrentWidget(tab);
    tab->addHokuyoSensor(QJsonObject());
    QCoreApplication::processEvents();
    auto *port = qobject_cast<CheckedSpinBox *>(tab->sensorNetworkPortSpin);
    QVERIFY(port);
    QCOMPARE(port->value(), 10940);
    QLineEdit *editor = port->findChild<QLineEdit *>();
    const auto shownRefused = [&] {
        editor->repaint();
        return editor->text() == QLatin1String("70000")
               && refusedEntryMessage(port) == QLatin1String("Network port must be 1-65535.")
               && editor->palette().color(QPalette::Text) == CheckedSpinBox::refusedTextColour();
    };
    port->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(port->hasFocus());
    port->selectAll();
    QTest::keyClicks(editor, QStringLiteral("70000"));
    QTest::keyClick(editor, Qt::Key_Tab);
    QVERIFY(window->mainTabs->currentWidget() != tab);
    window->mainTabs->setCurrentWidget(tab);
    QVERIFY(shownRefused());

    port->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(port->hasFocus());
    QTest::mouseClick(tab->sensorNameEdit, Qt::LeftButton);
    QVERIFY(shownRefused());
    QTest::mouseClick(tab->sensorConnectButton, Qt::LeftButton);
    QCOMPARE(tab->sensorStatusLabel->text(), QStringLiteral("Network port must be 1-65535."));
    QVERIFY(!tab->sensors[0]->worker);
    QVERIFY(shownRefused());
    QCOMPARE(tab->sensors[0]->settings.value("network_port").toInt(), 10940);
}

QTEST_MAIN(TestLidarTabs)
#include "tst_lidartabs.moc"
