// The option-panel actions of tutorial scenarios on a real guide tab: PNGs of the modal
// dialog a guide button opens (the real "?" help dialogs and a dialog with a button box),
// the walk through such a dialog with its overlay and captions, and PNGs of option groups
// with a changed font that is put back afterwards.
#include "tests/app/tutorial_run_fixture.h"

#include "app/MainWindow.h"
#include "app/TutorialCaptureRun.h"
#include "guidetab/GuideTab.h"
#include "platform/gpu/GpuDevice.h"
#include "tests/dialog_answers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace tutorial_test;

namespace {

// The title of the test's own dialogs, and also the text of the guide tab's check box. Steps that
// leave out the title rely on it as the default, and applyFailsWithoutADialogToConfirm compares
// button texts with it to tell the check box row from the others.
const QString kTitle = QStringLiteral("Auto Layout");

// A button of the guide tab that opens a modal dialog with an OK / Cancel button box,
// after openDelayMs of live waiting (a dialog that is slow to open).
struct LayoutButton {
    QPushButton *button = nullptr;
    QPointer<QDialog> dialog;
    // Stays -1 until a dialog opened by the button has ended. The values the tests end dialogs
    // with (Rejected 0, Accepted 1, 7) all differ from it, so -1 shows that no dialog ran to its
    // end.
    int result = -1;
    QSize dialogSize;
    // Whether the overlay was still shown when the dialog was confirmed.
    bool overlayShownAtAccept = false;
};

// The click handler keeps a raw pointer to the returned state and a reference to the fixture. The
// caller must hold the result for as long as the button may be clicked, and must declare it after
// the fixture so that it goes first. The button itself belongs to the panel's widget.
std::unique_ptr<LayoutButton> addLayoutButton(RunFixture &f, const QString &text, int openDelayMs = 0)
{
    auto made = std::make_unique<LayoutButton>();
    LayoutButton *state = made.get();
    // Takes the first scroll area found in the guide tab as its option panel, so the new button
    // sits among the real options, at the end of their layout.
    auto *panel = f.run.guideTab->findChild<QScrollArea *>();
    state->button = new QPushButton(text, panel->widget());
    panel->widget()->layout()->addWidget(state->button);
    QObject::connect(state->button, &QPushButton::clicked, [&f, state, openDelayMs] {
        // The wait happens inside the click handler and keeps handling events, so timers started
        // before the click can fire while no dialog exists yet.
        // captureWhoseDelayEndsBeforeTheDialogOpens depends on that.
        if (openDelayMs > 0)
            f.run.waitWithEvents(openDelayMs);
        // Lives on the handler's stack and is gone once the handler returns. Anything a test wants
        // to know about it has to be copied into the state before that.
        QDialog dialog(&f.window);
        dialog.setWindowTitle(kTitle);
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("Layout basis and overlap"), &dialog));
        auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        // Sampled while the dialog is being accepted, before exec() returns, because the overlay
        // may be hidden or deleted by the time the test can look at it.
        QObject::connect(&dialog, &QDialog::accepted, [&f, state] {
            auto *overlay = f.window.findChild<QFrame *>(QStringLiteral("tutorialAutoLayoutOverlay"));
            state->overlayShownAtAccept = overlay && overlay->isVisible();
        });
        layout->addWidget(box);
        dialog.resize(360, 160);
        state->dialog = &dialog;
        // Blocks the click in a nested event loop until something closes the dialog. The action
        // that clicked the button therefore has to close it from a timer or from an event handled
        // inside this loop.
        state->result = dialog.exec();
        state->dialogSize = dialog.size();
    });
    // Gives the layout a chance to place the new button, so that its position is usable when a
    // test asks for the pointer's goal.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return made;
}

// The first "?" help button of the guide tab and the title of the dialog it opens.
QAbstractButton *firstHelpButton(GuideTab *tab)
{
    for (QAbstractButton *button : tab->findChildren<QAbstractButton *>()) {
        if (button->text() == QLatin1String("?"))
            return button;
    }
    return nullptr;
}

// Compares the whole title without trimming and returns the first match, or null when there is
// none.
QGroupBox *groupTitled(GuideTab *tab, const QString &title)
{
    for (QGroupBox *box : tab->findChildren<QGroupBox *>()) {
        if (box->title() == title)
            return box;
    }
    return nullptr;
}

// Hidden dialogs do not count, so null means "not open" even when a closed dialog object still
// exists. Dialogs with a parent are found too, since they are windows of their own.
QDialog *shownDialogTitled(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    }
    return nullptr;
}

// Records the font a widget paints with.
class PaintFontProbe : public QObject {
public:
    // One entry per paint event, in order. The last entry is the font of the most recent painting.
    QList<QFont> fonts;
    // Runs before the widget handles the event, so the font read here is the one the painting is
    // about to use. Returning false lets the painting go ahead. The cast needs the probe to be
    // installed on widgets only.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            fonts.append(static_cast<QWidget *>(watched)->font());
        return false;
    }
};

} // namespace

// Each test builds its own RunFixture, so no window, run state or pointer record carries over. A
// function ending in _data supplies the rows for the test of the same name, and Qt Test runs that
// test once per row.
class TestTutorialAutoLayoutActions : public QObject {
    Q_OBJECT

public:
    // Qt Test calls this before it creates the application object, which makes it the place for
    // set-up that must come first.
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode moves the standard paths away from the user's real folders. Together with the
        // names set below it has to be in place before the first fixture builds a window.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_tutorialautolayoutactions"));
    }

    void dialogActionsNeedARememberedGuideTab_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("capture dialog") << "captureAutoLayoutDialog";
        QTest::newRow("apply dialog") << "applyAutoLayoutDialog";
        QTest::newRow("option panel") << "captureGuideOptionPanel";
    }
    void dialogActionsNeedARememberedGuideTab()
    {
        QFETCH(QString, action);
        RunFixture f;
        // Adds a tab straight to the window instead of calling rememberNewGuide(), so a guide tab
        // is there but the run does not know it. The step names a file and a button, which leaves
        // the unknown tab as the reason to refuse.
        f.window.addGuideTab(nullptr, false, true, true);
        QVERIFY(f.exposed());
        QVERIFY(!f.runAction(action, QJsonObject{{"file", "x.png"}, {"buttonText", "?"}}));
        QVERIFY(f.pointerEvents.isEmpty());
        QVERIFY(!QFile::exists(f.run.outputFilePath(QStringLiteral("x.png"))));
    }

    // The dialog the button opened is saved whole and closed unapplied.
    void captureAutoLayoutDialogSavesAndRejectsTheDialog_data()
    {
        // The test's own dialog reports its result through LayoutButton. A real help dialog
        // reports nothing, so for that row the test can only check that it is no longer shown.
        QTest::addColumn<bool>("helpButton");
        QTest::newRow("dialog with a button box") << false;
        QTest::newRow("guide help dialog") << true;
    }
    void captureAutoLayoutDialogSavesAndRejectsTheDialog()
    {
        QFETCH(bool, helpButton);
        RunFixture f;
        f.rememberNewGuide();
        QVERIFY(f.exposed());
        // The dialog capture does not create the folder of its file, as
        // captureFailsWhenTheDialogCannotBeSaved shows, so the test makes it first.
        QDir().mkpath(f.run.outputFolder);
        const auto layout = addLayoutButton(f, QStringLiteral("Open Layout"));
        QAbstractButton *help = firstHelpButton(f.run.guideTab);
        QVERIFY(help);
        // The help dialog carries the title its button names in the tool tip.
        const QJsonObject step = helpButton
                                     ? QJsonObject{{"buttonText", "?"}, {"dialogTitle", help->toolTip()},
                                                   {"file", "dialog.png"}, {"delayMs", 100}}
                                     : QJsonObject{{"buttonText", "Open Layout"}, {"file", "dialog.png"}, {"delayMs", 100}};

        QSize shownSize;
        // Has to be set up before the action runs, because the dialog opens and closes within that
        // one call and its size cannot be asked for afterwards.
        whenShown<QDialog>([&shownSize](QDialog *dialog) { shownSize = dialog->size(); });
        QVERIFY(f.runAction(QStringLiteral("captureAutoLayoutDialog"), step));
        QVERIFY(f.run.ok);
        const QImage png(f.run.outputFilePath(QStringLiteral("dialog.png")), "PNG");
        QVERIFY(!png.isNull());
        // Pixels are compared directly with the widget's size: a cropped picture, or one saved at
        // another scale, would fail here.
        QCOMPARE(png.size(), shownSize);
        if (helpButton) {
            QVERIFY(!shownDialogTitled(help->toolTip()));
        } else {
            // Rejected rather than the initial -1 proves both that the dialog opened and that it
            // was closed without being confirmed.
            QCOMPARE(layout->result, int(QDialog::Rejected));
        }
    }

    // With the default keys "Auto Layout" is the check box: it toggles, no dialog is found.
    // Its timer fires after the step: a dialog of that title opened then is left alone and
    // nothing is written for the ended step.
    void captureWithTheDefaultKeysTogglesTheCheckBoxAndLeavesLaterDialogsAlone()
    {
        RunFixture f;
        f.rememberNewGuide();
        QVERIFY(f.exposed());
        QDir().mkpath(f.run.outputFolder);
        auto *check = qobject_cast<QCheckBox *>(f.run.guideTab->guideControlForKey(QStringLiteral("autoLayout")));
        QVERIFY(check);
        const bool before = check->isChecked();

        QVERIFY(!f.runAction(QStringLiteral("captureAutoLayoutDialog"), QJsonObject{{"file", "late.png"}}));
        QVERIFY(!f.run.ok);
        // The click has its effect although the step fails: the box is toggled and is not put
        // back.
        QCOMPARE(check->isChecked(), !before);

        // A later step's dialog of the same title, open beyond the ended step's 250 ms.
        QDialog later(&f.window);
        later.setWindowTitle(kTitle);
        later.resize(200, 100);
        // Closes the dialog with a value nobody else uses. If the ended step's timer still acted
        // on this title, it would reject the dialog at about 250 ms and exec() would return 0
        // instead of 42.
        QTimer::singleShot(600, &later, [&later] { later.done(42); });
        QCOMPARE(later.exec(), 42);
        QVERIFY(!QFile::exists(f.run.outputFilePath(QStringLiteral("late.png"))));
    }

    void captureFailsWhenTheDialogCannotBeSaved()
    {
        RunFixture f;
        f.rememberNewGuide();
        QVERIFY(f.exposed());
        const auto layout = addLayoutButton(f, QStringLiteral("Open Layout"));
        // No folder is made for the dialog's file.
        QVERIFY(!f.runAction(QStringLiteral("captureAutoLayoutDialog"),
                             QJsonObject{{"buttonText", "Open Layout"}, {"file", "missing/dialog.png"}, {"delayMs", 50}}));
        QVERIFY(!f.run.ok);
        // A failed save must still close the dialog. If it stayed open, its nested event loop
        // would keep the step from ever returning.
        QCOMPARE(layout->result, int(QDialog::Rejected));
        QVERIFY(!QFile::exists(f.run.outputFilePath(QStringLiteral("missing/dialog.png"))));
    }

    // A timer that fires before the dialog is up finds nothing: the dialog stays until it is
    // closed by other means, and then the step fails.
    void captureWhoseDelayEndsBeforeTheDialogOpens()
    {
        RunFixture f;
        f.rememberNewGuide();
        QVERIFY(f.exposed());
        QDir().mkpath(f.run.outputFolder);
        // The timeline: the click waits 300 ms, the step's 0 ms timer fires during that wait and
        // finds no dialog, the dialog opens at about 300 ms, and the timer below closes it at
        // about 900 ms.
        const auto layout = addLayoutButton(f, QStringLiteral("Slow Layout"), 300);
        bool stillOpen = false;
        // Started before the action, since the action blocks while the dialog is open. Without
        // this timer nothing would close the dialog and the test would hang.
        QTimer::singleShot(900, &f.window, [&stillOpen] {
            QDialog *dialog = shownDialogTitled(kTitle);
            stillOpen = dialog != nullptr;
            if (dialog)
                dialog->done(7);
        });
        QVERIFY(!f.runAction(QStringLiteral("captureAutoLayoutDialog"),
                             QJsonObject{{"buttonText", "Slow Layout"}, {"file", "slow.png"}, {"delayMs", 0}}));
        QVERIFY(stillOpen);
        // 7 is neither Accepted nor Rejected, so the dialog was ended by the test's timer and not
        // by the step.
        QCOMPARE(layout->result, 7);
        QVERIFY(!QFile::exists(f.run.outputFilePath(QStringLiteral("slow.png"))));
    }

    // Button texts are compared exactly; an empty file is refused before anything is clicked.
    void captureNeedsAnExactButtonAndAFile_data()
    {
        QTest::addColumn<QString>("buttonText");
        QTest::addColumn<QString>("file");
        QTest::newRow("mnemonic differs") << "Open &Layout" << "a.png";
        // Button texts are not trimmed, unlike the group titles of captureGuideOptionPanel, where
        // surrounding blanks are ignored.
        QTest::newRow("blank around") << " Open Layout" << "a.png";
        QTest::newRow("no file") << "Open Layout" << "";
    }
    void captureNeedsAnExactButtonAndAFile()
    {
        QFETCH(QString, buttonText);
        QFETCH(QString, file);
        RunFixture f;
        f.rememberNewGuide();
        QVERIFY(f.exposed());
        const auto layout = addLayoutButton(f, QStringLiteral("Open Layout"));
        QVERIFY(!f.runAction(QStringLiteral("captureAutoLayoutDialog"),
                             QJsonObject{{"buttonText", buttonText}, {"file", file}}));
        // Still the initial value: no dialog of this button was opened and closed, not even in the
        // row where the button text fits and only the file is empty.
        QCOMPARE(layout->result, -1);
    }

    // The walk: overlay (at least 320 wide, centred on the tab area) or the dialog itself as
    // the pointer's goal, a press there, the overlay gone, and the dialog confirmed.
    void applyAutoLayoutDialogConfirmsTheDialog_data()
    {
        QTest::addColumn<bool>("helpButton");
        QTest::addColumn<bool>("overlay");
        // The width the step asks for, against the width the overlay should get. A request of 200
        // is raised to the minimum of 320, 440 is kept, and 0 marks rows that show no overlay.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("shownWidth");
        QTest::newRow("overlay") << false << true << 440 << 440;
        QTest::newRow("narrow overlay") << false << true << 200 << 320;
        QTest::newRow("straight to the OK button") << false << false << 440 << 0;
        QTest::newRow("help dialog without button box") << true << false << 440 << 0;
    }
    void applyAutoLayoutDialogConfirmsTheDialog()
    {
        QFETCH(bool, helpButton);
        QFETCH(bool, overlay);
        QFETCH(int, width);
        QFETCH(int, shownWidth);
        RunFixture f;
        f.rememberNewGuide();
        QVERIFY(f.exposed());
        const auto layout = addLayoutButton(f, QStringLiteral("Open Layout"));
        QAbstractButton *help = firstHelpButton(f.run.guideTab);
        const QString title = helpButton ? help->toolTip() : kTitle;

        // Where the pointer should press inside the dialog, taken when it presses there.
        QRect overlayRect;
        QPoint expectedGoal;
        // Called for every pointer event of the walk. At the first press, on the guide button,
        // neither overlay nor dialog is up, so nothing is recorded. The second press finds one of
        // them and sets the goal. It must be worked out at that moment, because both are gone when
        // the action returns.
        f.onPointer = [&](const PointerEvent &event) {
            if (!event.pressed)
                return;
            if (auto *frame = f.window.findChild<QFrame *>(QStringLiteral("tutorialAutoLayoutOverlay"));
                frame && frame->isVisible()) {
                overlayRect = frame->geometry();
                auto *ok = frame->findChild<QPushButton *>(QStringLiteral("tutorialOverlayPrimary"));
                expectedGoal = f.run.pointerWidgetPoint(ok);
            } else if (QDialog *dialog = shownDialogTitled(title)) {
                auto *box = dialog->findChild<QDialogButtonBox *>();
                // Help dialogs have no button box, so the expected goal is then the middle of the
                // dialog itself.
                QWidget *aim = box ? static_cast<QWidget *>(box->button(QDialogButtonBox::Ok)) : dialog;
                // The dialog is a window of its own, so the point goes through global coordinates
                // into those of the main window. It is then clamped, as a dialog may reach beyond
                // the window in which the pointer is drawn.
                expectedGoal = f.run.pointer->clampToHost(f.window.mapFromGlobal(aim->mapToGlobal(aim->rect().center())));
            }
        };
        const QPoint buttonPoint = f.run.pointerWidgetPoint(helpButton ? help : layout->button);
        const QJsonObject step{{"buttonText", helpButton ? "?" : "Open Layout"},
                               {"dialogTitle", title},
                               {"showDialogOverlay", overlay},
                               {"dialogOverlayWidth", width},
                               {"moveMs", 20},
                               {"okMoveMs", 20},
                               {"delayMs", 100}};
        QVERIFY(f.runAction(QStringLiteral("applyAutoLayoutDialog"), step));

        QCOMPARE(f.presses().size(), 2);
        QCOMPARE(f.presses().first(), buttonPoint);
        // A null goal would mean that no press happened while the overlay or the dialog was
        // showing, and the comparison below would prove nothing.
        QVERIFY(!expectedGoal.isNull());
        QCOMPARE(f.presses().last(), expectedGoal);
        if (overlay) {
            QCOMPARE(overlayRect.width(), shownWidth);
            const QPoint centre = f.window.centralWidget()->geometry().center();
            // One pixel of tolerance, because centres are whole numbers: a width of 320 starting
            // at 0 has its centre at 159, so odd and even sizes can differ by one.
            QVERIFY(qAbs(overlayRect.center().x() - centre.x()) <= 1);
            QVERIFY(qAbs(overlayRect.center().y() - centre.y()) <= 1);
        } else {
            QVERIFY(overlayRect.isNull());
        }
        if (helpButton) {
            QVERIFY(!shownDialogTitled(title));
        } else {
            QCOMPARE(layout->result, int(QDialog::Accepted));
            // The overlay has to be hidden before the dialog is confirmed, not merely by the end
            // of the step.
            QVERIFY(!layout->overlayShownAtAccept);
        }
        // Objects passed to deleteLater() live on until their delete event is handled. Sending
        // those events now makes the search below show whether the overlay was really given up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!f.window.findChild<QFrame *>(QStringLiteral("tutorialAutoLayoutOverlay")));
    }

    // Dialog captions only wait until a recording times them; then each non-empty one is an
    // event spanning its duration.
    void applyDialogCaptionsBecomeEventsOnceTimed_data()
    {
        QTest::addColumn<bool>("timed");
        QTest::newRow("before any recording") << false;
        QTest::newRow("while recording") << true;
    }
    void applyDialogCaptionsBecomeEventsOnceTimed()
    {
        QFETCH(bool, timed);
        RunFixture f;
        f.rememberNewGuide();
        QVERIFY(f.exposed());
        const auto layout = addLayoutButton(f, QStringLiteral("Open Layout"));
        f.run.captionsTimed = timed;
        f.run.runClock.start();
        // Four cases: text with blanks around it, which is trimmed; blank text, which is a pause
        // without an event; a negative duration, which becomes 1 ms; and a missing duration, which
        // becomes 1600 ms.
        const QJsonObject step = stepFromJson(R"({"buttonText":"Open Layout","moveMs":10,"okMoveMs":10,"delayMs":50,
            "dialogCaptions":[{"text":"  Pick the basis ","durationMs":120},{"text":" ","durationMs":40},
                              {"text":"Confirm","durationMs":-5},{"text":"Done"}]})");
        QElapsedTimer took;
        took.start();
        QVERIFY(f.runAction(QStringLiteral("applyAutoLayoutDialog"), step));
        // 120 + 40 + 1 + the default 1600 were waited either way.
        QVERIFY(took.elapsed() >= 1761);
        QCOMPARE(layout->result, int(QDialog::Accepted));
        if (!timed) {
            QVERIFY(f.run.captionEvents.isEmpty());
            return;
        }
        // Three events from four captions: the blank one leaves a gap instead.
        QCOMPARE(f.run.captionEvents.size(), 3);
        const QJsonObject first = f.run.captionEvents.at(0).toObject();
        const QJsonObject second = f.run.captionEvents.at(1).toObject();
        const QJsonObject third = f.run.captionEvents.at(2).toObject();
        QCOMPARE(first.value("text").toString(), QStringLiteral("Pick the basis"));
        QVERIFY(first.value("endMs").toInteger() - first.value("startMs").toInteger() >= 120);
        QCOMPARE(second.value("text").toString(), QStringLiteral("Confirm"));
        // The pause shows up as a gap. If the first caption ran from 0 to 120, the blank one would
        // last until 160 and "Confirm" could not start earlier.
        QVERIFY(second.value("startMs").toInteger() >= first.value("endMs").toInteger() + 40);
        QVERIFY(second.value("endMs").toInteger() >= second.value("startMs").toInteger() + 1);
        QCOMPARE(third.value("text").toString(), QStringLiteral("Done"));
        QVERIFY(third.value("endMs").toInteger() - third.value("startMs").toInteger() >= 1600);
    }

    void applyFailsWithoutADialogToConfirm_data()
    {
        QTest::addColumn<QString>("buttonText");
        QTest::addColumn<bool>("disable");
        // This button text belongs to a check box. It can be pressed, but no dialog follows, so
        // the step fails only after the press.
        QTest::newRow("default keys name the check box") << "Auto Layout" << false;
        QTest::newRow("disabled button") << "Open Layout" << true;
        QTest::newRow("no such button") << "Layout" << false;
    }
    void applyFailsWithoutADialogToConfirm()
    {
        QFETCH(QString, buttonText);
        QFETCH(bool, disable);
        RunFixture f;
        f.rememberNewGuide();
        QVERIFY(f.exposed());
        const auto layout = addLayoutButton(f, QStringLiteral("Open Layout"));
        layout->button->setEnabled(!disable);
        auto *check = qobject_cast<QCheckBox *>(f.run.guideTab->guideControlForKey(QStringLiteral("autoLayout")));
        const bool before = check->isChecked();

        QVERIFY(!f.runAction(QStringLiteral("applyAutoLayoutDialog"),
                             QJsonObject{{"buttonText", buttonText}, {"moveMs", 10}, {"delayMs", 50}}));
        QCOMPARE(layout->result, -1);
        // The press on the check box stays in effect after the failure. In the other two rows the
        // step gives up before the pointer presses anything, so the box keeps its state.
        QCOMPARE(check->isChecked(), buttonText == kTitle ? !before : before);
        // Only the default keys get as far as pressing the check box.
        QCOMPARE(f.presses().size(), buttonText == kTitle ? 1 : 0);
    }

    // The whole panel unless a group of that exact title exists, which is scrolled into view.
    void captureGuideOptionPanelSavesTheGroupOrThePanel_data()
    {
        QTest::addColumn<QString>("groupTitle");
        QTest::addColumn<bool>("group");
        QTest::newRow("no title") << "" << false;
        // One letter more than a real title: a near match must fall back to the whole panel rather
        // than pick the similar group.
        QTest::newRow("no such group") << "Projector Layouts" << false;
        // The blanks around the title are ignored, so this still finds "Projector Layout".
        QTest::newRow("last group") << " Projector Layout " << true;
    }
    void captureGuideOptionPanelSavesTheGroupOrThePanel()
    {
        QFETCH(QString, groupTitle);
        QFETCH(bool, group);
        RunFixture f;
        f.rememberNewGuide();
        QVERIFY(f.exposed());
        auto *panel = f.run.guideTab->findChild<QScrollArea *>();
        QGroupBox *layoutGroup = groupTitled(f.run.guideTab, QStringLiteral("Projector Layout"));
        QVERIFY(panel && layoutGroup);
        // Starts from a view of the first group, so that the last group being in view at the end
        // is the work of the action.
        panel->ensureWidgetVisible(f.run.guideTab->findChildren<QGroupBox *>().first());

        // The "panels" folder is not made here: unlike the dialog capture, this action creates the
        // folder for its file.
        QVERIFY(f.runAction(QStringLiteral("captureGuideOptionPanel"),
                            QJsonObject{{"file", "panels/options.png"}, {"groupTitle", groupTitle}}));
        const QImage png(f.run.outputFilePath(QStringLiteral("panels/options.png")), "PNG");
        QVERIFY(!png.isNull());
        // Without a group the picture has the size of the scroll area itself, not that of the
        // longer content inside it.
        QCOMPARE(png.size(), group ? layoutGroup->size() : panel->size());
        if (group) {
            // The group's rectangle in viewport coordinates. Overlapping the viewport is enough,
            // as a group may be taller than the visible part.
            const QRect shown(layoutGroup->mapTo(panel->viewport(), QPoint(0, 0)), layoutGroup->size());
            QVERIFY(panel->viewport()->rect().intersects(shown));
        }
        QVERIFY(f.run.ok);
    }

    // The capture paints with the changed font; the font the group had is back afterwards.
    void captureGuideOptionPanelChangesTheFontForTheShotOnly_data()
    {
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<int>("pixelSize");
        // An invalid value means that the step carries no fontPointDelta at all, which is
        // different from a change of 0. Only then is runDelta expected to apply.
        QTest::addColumn<QVariant>("delta");
        QTest::addColumn<double>("runDelta");
        // -1 marks the rows whose font is sized in pixels; there paintedPixels is compared
        // instead.
        QTest::addColumn<double>("paintedPoints");
        QTest::addColumn<int>("paintedPixels");
        QTest::newRow("too small a change") << 9 << 0 << QVariant(0.0005) << 0.0 << 9.0 << 0;
        // 9 - 20 would be -11, so the size stops at 1.
        QTest::newRow("never below one point") << 9 << 0 << QVariant(-20.0) << 0.0 << 1.0 << 0;
        QTest::newRow("larger") << 9 << 0 << QVariant(3.0) << 0.0 << 12.0 << 0;
        QTest::newRow("scenario default") << 9 << 0 << QVariant() << 2.5 << 11.5 << 0;
        // The change is rounded before it is added: 2.5 becomes 3 and 12 + 3 = 15. The next row
        // tells this apart from rounding the sum: -2.5 becomes -3 and gives 9, while 12 - 2.5 =
        // 9.5 would round to 10.
        QTest::newRow("pixels, half away from zero") << 0 << 12 << QVariant(2.5) << 0.0 << -1.0 << 15;
        QTest::newRow("pixels, smaller") << 0 << 12 << QVariant(-2.5) << 0.0 << -1.0 << 9;
        QTest::newRow("pixels, never below one") << 0 << 12 << QVariant(-40.0) << 0.0 << -1.0 << 1;
    }
    void captureGuideOptionPanelChangesTheFontForTheShotOnly()
    {
        QFETCH(int, pointSize);
        QFETCH(int, pixelSize);
        QFETCH(QVariant, delta);
        QFETCH(double, runDelta);
        QFETCH(double, paintedPoints);
        QFETCH(int, paintedPixels);
        RunFixture f;
        f.rememberNewGuide();
        QVERIFY(f.exposed());
        f.run.optionPanelFontPointDelta = runDelta;
        QGroupBox *style = groupTitled(f.run.guideTab, QStringLiteral("Style"));
        QVERIFY(style);
        QFont font = style->font();
        // A QFont is sized either in points or in pixels, and the unit not in use reads as -1.
        // Setting just one of them decides which way of changing the size the action has to take.
        if (pointSize > 0)
            font.setPointSize(pointSize);
        else
            font.setPixelSize(pixelSize);
        // Giving the group a font of its own also sets WA_SetFont, which must still be set after
        // the shot.
        style->setFont(font);
        PaintFontProbe probe;
        style->installEventFilter(&probe);

        QJsonObject step{{"file", "style.png"}, {"groupTitle", "Style"}};
        if (delta.isValid())
            step.insert("fontPointDelta", delta.toDouble());
        QVERIFY(f.runAction(QStringLiteral("captureGuideOptionPanel"), step));
        // Removed straight after the action, so that a later repaint with the restored font cannot
        // become the last entry.
        style->removeEventFilter(&probe);
        QVERIFY(!probe.fonts.isEmpty());
        // Earlier entries may come from ordinary repaints with the old font; the last one belongs
        // to the shot.
        const QFont painted = probe.fonts.constLast();
        if (paintedPoints > 0)
            QCOMPARE(painted.pointSizeF(), paintedPoints);
        else
            QCOMPARE(painted.pixelSize(), paintedPixels);
        QCOMPARE(style->font(), font);
        QVERIFY(style->testAttribute(Qt::WA_SetFont));
    }

    // A group that inherited its font inherits again after the shot.
    void captureGuideOptionPanelGivesBackAnInheritedFont()
    {
        RunFixture f;
        f.rememberNewGuide();
        QVERIFY(f.exposed());
        QGroupBox *style = groupTitled(f.run.guideTab, QStringLiteral("Style"));
        QVERIFY(style);
        // Comparing fonts is not enough. Setting an equal font explicitly would look the same but
        // leave the group with a font of its own, which no longer follows its parent. The
        // attribute tells the two apart.
        const bool hadOwnFont = style->testAttribute(Qt::WA_SetFont);
        const QFont before = style->font();
        QVERIFY(f.runAction(QStringLiteral("captureGuideOptionPanel"),
                            QJsonObject{{"file", "style.png"}, {"groupTitle", "Style"}, {"fontPointDelta", 4}}));
        QCOMPARE(style->testAttribute(Qt::WA_SetFont), hadOwnFont);
        QCOMPARE(style->font(), before);
    }

    void captureGuideOptionPanelNeedsAWritableFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("no file") << "";
        QTest::newRow("folder cannot be made") << "blocked/panel.png";
    }
    void captureGuideOptionPanelNeedsAWritableFile()
    {
        QFETCH(QString, file);
        RunFixture f;
        f.rememberNewGuide();
        QVERIFY(f.exposed());
        QDir().mkpath(f.run.outputFolder);
        // A plain file takes the name that "blocked/panel.png" needs for its folder, so the folder
        // cannot be created.
        QFile blocker(f.run.outputFilePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!f.runAction(QStringLiteral("captureGuideOptionPanel"), QJsonObject{{"file", file}}));
    }
};

// Supplies main() with a widget application and runs the class's test slots. The include below
// brings in the moc code, needed because a Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestTutorialAutoLayoutActions)
#include "tst_tutorialautolayoutactions.moc"
