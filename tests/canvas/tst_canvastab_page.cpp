// The canvas page as a user meets it: its groups and their first states, colour buttons,
// the spin boxes' arrows, keys inside text fields, the panel filled from the selection and
// written back, the Layers list in both directions, and the Add Guide dialog.
#include <QtTest>

#include "canvas/CanvasTab.h"
#include "guidetab/LayerListWidget.h"
#include "tests/canvas/canvas_test_fixtures.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionSpinBox>
#include <QTextEdit>
#include <QTimer>

namespace {

template <typename T>
T *named(const QWidget &root, const QString &text)
{
    for (T *w : root.findChildren<T *>()) {
        if constexpr (std::is_base_of_v<QGroupBox, T>) {
            if (w->title() == text)
                return w;
        } else if (w->text() == text) {
            return w;
        }
    }
    qWarning("no widget reads %s", qPrintable(text));
    return nullptr;
}

QDoubleSpinBox *spinAfterLabel(const QWidget &root, const QString &label, int nth = 0)
{
    // The boxes of a labelled row follow its label in the row's layout.
    for (QLabel *l : root.findChildren<QLabel *>()) {
        if (l->text() != label)
            continue;
        const QList<QDoubleSpinBox *> boxes = l->parentWidget()->findChildren<QDoubleSpinBox *>(Qt::FindDirectChildrenOnly);
        if (nth < boxes.size())
            return boxes[nth];
    }
    qWarning("no spin box %d after %s", nth, qPrintable(label));
    return nullptr;
}

void showTab(CanvasTab &tab)
{
    tab.resize(1400, 900);
    tab.show();
    tab.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&tab));
}

} // namespace

class TestCanvasTabPage : public QObject {
    Q_OBJECT

public:
    static void initMain() { gpu::prepareApplication(); }

private Q_SLOTS:
    void initTestCase() { embeddedUiFont(QFont()); }
    void groupsAndInitialStates();
    void colorButton_data();
    void colorButton();
    void spinArrowsStackAtTheRight_data();
    void spinArrowsStackAtTheRight();
    void textFieldsKeepLettersWhileUndoStillWorks();
    void typedWordUndoesInOneStep();
    void rotationShown_data();
    void rotationShown();
    void panelFollowsKindAndWritesBack();
    void cropIsClampedToTheSource();
    void layerListBothWays();
    void addGuideDialogRowsAndSelectAll();
};

void TestCanvasTabPage::groupsAndInitialStates()
{
    CanvasTab tab;
    showTab(tab);
    auto *area = tab.findChild<QScrollArea *>();
    QVERIFY(area);
    QCOMPARE(area->width(), 450);
    QStringList shown;
    for (QGroupBox *box : area->widget()->findChildren<QGroupBox *>(Qt::FindDirectChildrenOnly))
        if (box->isVisible())
            shown.append(box->title());
    // Sorted by position on the panel.
    std::vector<std::pair<int, QString>> byY;
    for (QGroupBox *box : area->widget()->findChildren<QGroupBox *>(Qt::FindDirectChildrenOnly))
        if (box->isVisible())
            byY.push_back({box->y(), box->title()});
    std::sort(byY.begin(), byY.end());
    QStringList order;
    for (const auto &entry : byY)
        order.append(entry.second);
    QCOMPARE(order, (QStringList{"Title", "PPT / PDF Title", "Add Object", "Layers", "Selected Object", "Capture",
                                 "Export", "View Options"}));
    // Without a picture or mask selected the panels carry their neutral titles.
    for (const char *panel : {"Image", "Comment", "Text Box", "Rectangle Mask"})
        QVERIFY(!named<QGroupBox>(tab, panel)->isVisible());

    const struct {
        const char *text;
        bool checked;
    } checks[] = {{"Total Dimensions", true}, {"Resolution Label", true},       {"Show Grid", false},
                  {"Show Ratios", false},     {"Snap to Guides", false},        {"Skip PPT / PDF Export", false},
                  {"Custom Title", false}};
    for (const auto &c : checks)
        QCOMPARE(named<QCheckBox>(tab, c.text)->isChecked(), c.checked);
    for (QCheckBox *box : tab.findChildren<QCheckBox *>())
        if (box->text() == "Show Title")
            QVERIFY(box->isChecked());
    auto *titleEdit = tab.findChild<QLineEdit *>();
    QVERIFY(titleEdit);
    QLineEdit *documentTitle = nullptr;
    for (QLineEdit *edit : tab.findChildren<QLineEdit *>())
        if (edit->placeholderText() == "PPT / PDF title")
            documentTitle = edit;
    QVERIFY(documentTitle && !documentTitle->isEnabled());
    QPushButton *titleColour = named<QPushButton>(tab, "#5B5B5B");
    QVERIFY(titleColour && !titleColour->isEnabled());
    QPushButton *background = named<QPushButton>(tab, "#2D2D2D");
    QVERIFY(background && background->styleSheet().contains("color: #ffffff"));
    QVERIFY(tab.canvas()->property("tarvolentViewport").toBool());

    named<QCheckBox>(tab, "Custom Title")->click();
    QVERIFY(documentTitle->isEnabled() && titleColour->isEnabled());
    documentTitle->setText("  Page  ");
    QCOMPARE(tab.documentCustomTitle(), QStringLiteral("Page"));
    QVERIFY(tab.isDocumentCustomTitleEnabled() && tab.isDocumentTitleVisible() && !tab.isDocumentExportSkipped());
    QCOMPARE(tab.documentTitleBackgroundColor(), QColor(91, 91, 91));

    // With nothing selected the panel shows the neutral values.
    QCOMPARE(spinAfterLabel(tab, "Scale")->value(), 1.0);
    QCOMPARE(spinAfterLabel(tab, "Crop (px)", 2)->value(), 1.0);
    QVERIFY(!spinAfterLabel(tab, "Position")->isEnabled());
    named<QPushButton>(tab, "Default")->click();
    QCOMPARE(tab.canvas()->backgroundColor(), QColor(45, 45, 45));
    QVERIFY(!tab.undo());
}

void TestCanvasTabPage::colorButton_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("textColour");
    QTest::newRow("lightness 127") << QColor::fromHsl(0, 0, 127) << true << "#7F7F7F" << "#ffffff";
    QTest::newRow("lightness 128") << QColor::fromHsl(0, 0, 128) << true << "#808080" << "#111111";
    QTest::newRow("invalid enabled") << QColor() << true << "#FFFFFF" << "#111111";
    QTest::newRow("disabled") << QColor(10, 200, 30) << false << "Color" << "";
}

void TestCanvasTabPage::colorButton()
{
    QFETCH(QColor, colour);
    QFETCH(bool, enabled);
    QFETCH(QString, text);
    QFETCH(QString, textColour);
    QPushButton button;
    button.setStyleSheet("QPushButton { color: red; }");
    updateColorButton(&button, colour, enabled);
    QCOMPARE(button.text(), text);
    QCOMPARE(button.isEnabled(), enabled);
    if (textColour.isEmpty())
        QVERIFY(button.styleSheet().isEmpty());
    else
        QVERIFY2(button.styleSheet().contains("color: " + textColour + ";"), qPrintable(button.styleSheet()));
    updateColorButton(nullptr, colour, enabled);
}

void TestCanvasTabPage::spinArrowsStackAtTheRight_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("arrowWidth");
    QTest::newRow("inner height below 24") << 28 << 8;
    QTest::newRow("inner height 30 or more") << 36 << 10;
}

void TestCanvasTabPage::spinArrowsStackAtTheRight()
{
    QFETCH(int, height);
    QFETCH(int, arrowWidth);
    QDoubleSpinBox *box = createDoubleSpinBox(nullptr, 0, 10, 2, 0.1);
    applySpinBoxStyle(box, 78, 104);
    QVERIFY(!box->keyboardTracking() && box->focusPolicy() == Qt::StrongFocus);
    QCOMPARE(box->minimumHeight(), 28);
    box->setFixedSize(100, height);
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.rect = box->rect();
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
    const QRect up = box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, box);
    const QRect down = box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, box);
    QCOMPARE(up.width(), arrowWidth);
    QCOMPARE(down.width(), arrowWidth);
    QCOMPARE(up.left(), down.left());
    QCOMPARE(up.bottom() + 1, down.top());
    QVERIFY(up.right() >= box->width() - 4);
    delete box;
}

void TestCanvasTabPage::textFieldsKeepLettersWhileUndoStillWorks()
{
    CanvasTab tab;
    showTab(tab);
    CanvasWidget *w = tab.canvas();
    w->addCommentObject();
    w->addTextBoxObject();
    QCOMPARE(w->undoStack.size(), 2);
    auto *title = tab.findChild<QLineEdit *>();
    QTextEdit *textBox = tab.findChild<QTextEdit *>();
    QVERIFY(title && textBox);
    textBox->setFocus();
    QTRY_VERIFY(textBox->hasFocus());
    for (QWidget *field : std::initializer_list<QWidget *>{title, textBox}) {
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const int before = int(w->objects.size());
        QTest::keyClicks(field, "WERTCXD");
        QCOMPARE(int(w->transformMode()), int(CanvasWidget::Translate));
        QCOMPARE(int(w->objects.size()), before);
        const QString typed = qobject_cast<QLineEdit *>(field) ? title->text() : textBox->toPlainText();
        QVERIFY2(typed.contains("WERTCXD"), qPrintable(typed));
    }
    // The text box editor's typing was one canvas edit; Ctrl+Z still undoes the canvas.
    const int entries = int(w->undoStack.size());
    QTest::keyClick(textBox, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(int(w->undoStack.size()), entries - 1);
    QTest::keyClick(title, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(int(w->undoStack.size()), entries);
    QCOMPARE(tab.title(), QStringLiteral("WERTCXD"));

    // In a spin box the letters switch the tool.
    QDoubleSpinBox *opacity = nullptr;
    for (QDoubleSpinBox *box : tab.findChildren<QDoubleSpinBox *>())
        if (box->maximum() == 1.0 && box->decimals() == 2)
            opacity = box;
    QVERIFY(opacity && opacity->isEnabled());
    opacity->setFocus();
    QTRY_VERIFY(opacity->hasFocus());
    QTest::keyClick(opacity, Qt::Key_E);
    QCOMPARE(int(w->transformMode()), int(CanvasWidget::Rotate));
    QVERIFY(named<QPushButton>(tab, "Rotate")->isChecked());
    QVERIFY(!named<QPushButton>(tab, "Translate")->isChecked());
}

void TestCanvasTabPage::typedWordUndoesInOneStep()
{
    CanvasTab tab;
    showTab(tab);
    CanvasWidget *w = tab.canvas();
    w->addTextBoxObject();
    auto *title = tab.findChild<QLineEdit *>();
    QTextEdit *editor = tab.findChild<QTextEdit *>();
    QVERIFY(title && editor);
    const auto text = [w] { return w->objects[0].textBoxText; };
    const auto typeInto = [](QWidget *field, const QString &letters) {
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, letters);
    };
    const qsizetype created = w->undoStack.size();
    editor->selectAll();
    typeInto(editor, QStringLiteral("Museum"));
    QCOMPARE(text(), QStringLiteral("Museum"));
    QCOMPARE(w->undoStack.size(), created + 1);

    // One Ctrl+Z takes the whole word back, one Ctrl+Y brings it again.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(text(), QStringLiteral("Text Box"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("Text Box"));
    QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(text(), QStringLiteral("Museum"));

    // Typing after an undo, after leaving the field and after another edit starts a new step.
    editor->moveCursor(QTextCursor::End);
    typeInto(editor, QStringLiteral(" hall"));
    typeInto(title, QStringLiteral("Hall"));
    editor->moveCursor(QTextCursor::End);
    typeInto(editor, QStringLiteral(" A"));
    w->setSelectedOpacity(0.5);
    typeInto(editor, QStringLiteral("1"));
    QCOMPARE(text(), QStringLiteral("Museum hall A1"));
    const QString steps[] = {QStringLiteral("Museum hall A"), QStringLiteral("Museum hall A"),
                             QStringLiteral("Museum hall"), QStringLiteral("Museum"), QStringLiteral("Text Box")};
    for (const QString &before : steps) {
        QVERIFY(w->undo());
        QCOMPARE(text(), before);
    }
}

void TestCanvasTabPage::rotationShown_data()
{
    QTest::addColumn<double>("rotation");
    QTest::addColumn<int>("shown");
    QTest::newRow("359.6") << 359.6 << 360;
    QTest::newRow("-90") << -90.0 << 270;
    QTest::newRow("720") << 720.0 << 360;
    QTest::newRow("-360") << -360.0 << 0;
    QTest::newRow("0") << 0.0 << 0;
    QTest::newRow("45.5") << 45.5 << 46;
}

void TestCanvasTabPage::rotationShown()
{
    QFETCH(double, rotation);
    QFETCH(int, shown);
    QCOMPARE(shownCanvasRotation(rotation), shown);
}

void TestCanvasTabPage::panelFollowsKindAndWritesBack()
{
    CanvasTab tab;
    showTab(tab);
    CanvasWidget *w = tab.canvas();
    auto *mask = qobject_cast<QGroupBox *>(named<QCheckBox>(tab, "Inverse Mask")->parentWidget());
    named<QPushButton>(tab, "Circle Mask")->click();
    QVERIFY(mask->isVisible());
    QCOMPARE(mask->title(), QStringLiteral("Circle Mask"));
    QCheckBox *wire = named<QCheckBox>(tab, "Wireframe");
    QVERIFY(wire->isVisible());
    QSpinBox *u = nullptr;
    for (QSpinBox *box : mask->findChildren<QSpinBox *>())
        if (box->value() == 12)
            u = box;
    QVERIFY(u && u->isVisible() && !u->isEnabled());
    wire->click();
    QVERIFY(u->isEnabled());
    const int entries = int(w->undoStack.size());
    const qint64 picture = w->objects.last().image.cacheKey();
    u->setValue(13);
    QCOMPARE(w->objects.last().maskULines, 13);
    QCOMPARE(int(w->undoStack.size()), entries + 1);
    QVERIFY(w->objects.last().image.cacheKey() != picture);

    named<QPushButton>(tab, "Rectangle Mask")->click();
    QCOMPARE(mask->title(), QStringLiteral("Rectangle Mask"));
    QVERIFY(!wire->isVisible() && !u->isVisible());

    // Comment font scale: clamped, and a repeat records nothing.
    named<QPushButton>(tab, "Comment")->click();
    QVERIFY(named<QGroupBox>(tab, "Comment")->isVisible() && !mask->isVisible());
    QDoubleSpinBox *font = named<QGroupBox>(tab, "Comment")->findChild<QDoubleSpinBox *>();
    font->setValue(500);
    QCOMPARE(w->objects.last().commentFontScale, 100.0);
    const int afterFont = int(w->undoStack.size());
    font->setValue(500);
    QCOMPARE(int(w->undoStack.size()), afterFont);

    // Bold refits a text box, Shadow does not.
    named<QPushButton>(tab, "Text Box")->click();
    w->objects.last().baseWidth = 9.0;
    named<QCheckBox>(tab, "Shadow")->click();
    QCOMPARE(w->objects.last().baseWidth, 9.0);
    named<QCheckBox>(tab, "Bold")->click();
    QVERIFY(w->objects.last().textBoxBold);
    QVERIFY(w->objects.last().baseWidth < 9.0);

    // Position typed into the panel reaches the object 16 ms later.
    QDoubleSpinBox *x = spinAfterLabel(tab, "Position", 0);
    x->setValue(2.5);
    QTRY_COMPARE(w->objects.last().x, 2.5);

    // Reset: unrotated, scale 1, centred at half its size; one undo entry.
    CanvasWidget::Object &box = w->objects.last();
    box.rotation = 30;
    box.scaleX = 2;
    box.opacity = 0.5;
    const int beforeReset = int(w->undoStack.size());
    named<QPushButton>(tab, "Reset")->click();
    QCOMPARE(box.rotation, 0.0);
    QCOMPARE(box.scaleX, 1.0);
    QCOMPARE(box.x, box.baseWidth / 2);
    QCOMPARE(box.opacity, 0.5);
    QCOMPARE(int(w->undoStack.size()), beforeReset + 1);
}

void TestCanvasTabPage::cropIsClampedToTheSource()
{
    CanvasTab tab;
    showTab(tab);
    tab.setGuideSources({guideSource(1, QSize(1920, 1080), "Wall")}, false);
    CanvasWidget *w = tab.canvas();
    w->addGuideImageObjects(tab.offeredGuideSources(), false, true);
    w->objects[0].cropLeft = 0.5;
    tab.updateSelectedObjectPanel(true);
    QDoubleSpinBox *cx = spinAfterLabel(tab, "Crop (px)", 0);
    QDoubleSpinBox *cw = spinAfterLabel(tab, "Crop (px)", 2);
    QCOMPARE(cx->value(), 960.0);
    QCOMPARE(cw->value(), 960.0);
    QCOMPARE(cx->maximum(), 1919.0);
    cw->setValue(480);
    QCOMPARE(w->objects[0].cropRight, 0.75);
    // More than the spin box allows: the box stops at the source, the crop at its edge.
    cw->setValue(5000);
    QCOMPARE(w->objects[0].cropRight, 1.0);
    QCOMPARE(w->objects[0].cropLeft, 0.5);
    QCOMPARE(cw->value(), 960.0);
}

void TestCanvasTabPage::layerListBothWays()
{
    CanvasTab tab;
    showTab(tab);
    CanvasWidget *w = tab.canvas();
    w->addCommentObject();
    w->addTextBoxObject();
    w->addMaskObject(false);
    w->setSelection({0, 2}, 2);
    auto *list = tab.findChild<LayerListWidget *>();
    QCOMPARE(list->count(), 3);
    QVERIFY(list->item(0)->isSelected() && !list->item(1)->isSelected() && list->item(2)->isSelected());
    QCOMPARE(list->currentRow(), 2);

    // Rows to the board: the current row wins when it is selected, else the last.
    list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    list->clearSelection();
    list->item(2)->setSelected(true);
    list->item(0)->setSelected(true);
    list->setCurrentItem(list->item(0), QItemSelectionModel::NoUpdate);
    tab.applyLayerListSelection();
    QCOMPARE(w->selectedIndices, (QList<int>{0, 2}));
    QCOMPARE(w->currentIndex, 0);

    // Reorder (1, 2, 0): one undo entry, the selection follows its objects.
    w->setSelection({0}, 0);
    const QString moved = w->objects[0].name;
    const int entries = int(w->undoStack.size());
    w->reorderObjects({1, 2, 0});
    QCOMPARE(w->objects[2].name, moved);
    QCOMPARE(w->currentIndex, 2);
    QCOMPARE(w->selectedIndices, QList<int>{2});
    QCOMPARE(int(w->undoStack.size()), entries + 1);
    w->reorderObjects({0, 1, 2});
    w->reorderObjects({0, 0, 1});
    w->reorderObjects({0, 1});
    QCOMPARE(int(w->undoStack.size()), entries + 1);
    QCOMPARE(list->item(2)->text(), moved);

    // Renames and hiding, each one entry; blanks put the old name back.
    list->item(0)->setText("  Logo  ");
    QCOMPARE(w->objects[0].name, QStringLiteral("Logo"));
    QCOMPARE(int(w->undoStack.size()), entries + 2);
    list->item(0)->setText("   ");
    QCOMPARE(list->item(0)->text(), QStringLiteral("Logo"));
    QCOMPARE(int(w->undoStack.size()), entries + 2);
    list->item(1)->setCheckState(Qt::Unchecked);
    QVERIFY(!w->objects[1].visible);
    QCOMPARE(list->item(1)->foreground().color(), QColor(128, 128, 128));
    QCOMPARE(int(w->undoStack.size()), entries + 3);

    // Delete in the list deletes the selection; without a current object nothing happens.
    list->setFocus();
    w->setSelection({1}, 1);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(w->objects.size(), 2);
    w->setSelection({}, -1);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(w->objects.size(), 2);
}

void TestCanvasTabPage::addGuideDialogRowsAndSelectAll()
{
    CanvasTab tab;
    showTab(tab);
    QList<CanvasGuideSource> sources = {guideSource(2, QSize(1920, 1080), "  "), guideSource(4, QSize(800, 600), "B"),
                                        guideSource(6, QSize(640, 480), "C")};
    sources[1].thumbnail = QImage();
    sources[1].pixelSize = QSize();
    tab.setGuideSources(sources, false);
    tab.setSelectedGuideSources({6, 2}, 6);

    QStringList rowTexts;
    bool partial = false, addEnabledWhenNone = true, checkedWhenAll = false;
    QTimer::singleShot(0, &tab, [&] {
        auto *dialog = tab.findChild<QDialog *>(QStringLiteral("canvasAddGuideDialog"));
        QVERIFY(dialog);
        QCheckBox *selectAll = named<QCheckBox>(*dialog, "Select All");
        QList<QCheckBox *> rows;
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>())
            if (box != selectAll)
                rows.append(box);
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->wordWrap())
                rowTexts.append(label->text());
        partial = selectAll->checkState() == Qt::PartiallyChecked && rows[0]->isChecked() && !rows[1]->isChecked()
                  && rows[2]->isChecked();
        QPushButton *add = named<QPushButton>(*dialog, "Add Selected");
        selectAll->click(); // partially checked → checked
        checkedWhenAll = selectAll->checkState() == Qt::Checked && !selectAll->isTristate();
        selectAll->click();
        addEnabledWhenNone = add->isEnabled();
        rows[1]->setChecked(true);
        rows[0]->setChecked(true);
        add->click();
    });
    tab.showAddGuideDialog();
    QCOMPARE(rowTexts, (QStringList{"Guide\n1920 x 1080px", "B\n1 x 1px", "C\n640 x 480px"}));
    QVERIFY(partial);
    QVERIFY(checkedWhenAll);
    QVERIFY(!addEnabledWhenNone);
    QCOMPARE(tab.chosenGuideSourceIds(), (QList<int>{2, 4}));
    QCOMPARE(tab.chosenGuideSourceId(), 2);
    // Source 4 has no picture and is left off the board.
    QCOMPARE(tab.canvas()->objects.size(), 1);
    QCOMPARE(tab.canvas()->objects[0].guideSourceId, 2);
}

QTEST_MAIN(TestCanvasTabPage)
#include "tst_canvastab_page.moc"
