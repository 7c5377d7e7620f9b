#pragma once
// The tab page of one canvas: a fixed-width option panel beside the board. The application
// creates it, hands it the guide sources of the guide tabs and then, for a stored canvas,
// its settings; it reads the settings back to save, copy or duplicate the tab.
#include "guidetab/GuideSources.h"
#include "canvas/CanvasWidget.h"
#include "project/CanvasSettings.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>

class CanvasPngExport;
class LayerListWidget;
class QAbstractButton;
class QAbstractSpinBox;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTextEdit;
class QVBoxLayout;

class CanvasTab : public QWidget {
    Q_OBJECT
public:
    explicit CanvasTab(QWidget *parent = nullptr);
    ~CanvasTab() override;

    CanvasWidget *canvas() const { return canvasWidget; }

    // Stored settings; guide indices come from and go to the application's guide order.
    CanvasTabSettings settings(std::function<int(int)> guideIndexForSourceId) const;
    void applySettings(const CanvasTabSettings &settings);

    // Guide sources offered by the application, in guide tab order.
    void setGuideSources(const QList<CanvasGuideSource> &sources, bool force);
    void setSelectedGuideSources(const QList<int> &ids, int currentId);
    QList<int> validGuideSourceIds(const QList<int> &ids) const;
    const QList<CanvasGuideSource> &offeredGuideSources() const { return guideSources; }
    QList<int> chosenGuideSourceIds() const { return selectedGuideSourceIds; }
    int chosenGuideSourceId() const { return selectedGuideSourceId; }
    // Stored guide images on the board still wait for the project's guides.
    bool hasPendingGuideSettings() const { return canvasWidget && canvasWidget->hasWaitingGuideImages(); }
    void showAddGuideDialog();

    // Title and the document export's page title.
    QString title() const;
    void setTitleChangedCallback(std::function<void(const QString &)> callback);
    void setFramePresentedCallback(std::function<void()> callback);
    // Notes for the window's status bar (the undo history dropped old steps, ...).
    void setStatusMessageCallback(std::function<void(const QString &)> callback);
    // The open project's folder (empty: none), where the export dialogs start when the
    // remembered export folder is not here.
    void setProjectFolderCallback(std::function<QString()> callback);
    // Where the two PNG export dialogs start (exportDialogStartFolder).
    QString exportStartFolder() const;
    QString documentCustomTitle() const;
    bool isDocumentCustomTitleEnabled() const;
    bool isDocumentExportSkipped() const;
    QColor documentTitleBackgroundColor() const { return documentTitleBackground; }
    bool isDocumentTitleVisible() const;
    void updateDocumentTitleControls();

    // Edit menu.
    bool undo();
    bool redo();
    void setTransformMode(int mode);
    void syncTransformModeButtons();

    // Object list and selected-object panel.
    void refreshLayerList();
    void applyLayerListSelection();
    QList<int> selectedLayerRows() const;
    void editLayerItem(QListWidgetItem *item);
    void updateSelectedObjectPanel(bool hasCurrentObject);
    void applyTransformControls();
    void applyCropControls();

    // Clipboard.
    void copySelectedObjects();
    void duplicateSelectedObjects();
    bool pasteCanvasObjects();
    void pasteClipboardImage();
    void copyView();
    static QString pastedImagesDirectory();

    // Images and files.
    QImage captureViewImage(bool keepOverlays);
    // The whole-canvas PNG covers the guide images: without one there is nothing to export.
    bool hasGuideImageToExport() const { return canvasWidget && !canvasWidget->contentPixelSize().isEmpty(); }
    // Why a page without one exports nothing. A page of texts and pictures, as a template's
    // pages are, has objects: "No canvas objects to export." was not so there.
    static QString noGuideImageToExportText();
    bool exportPngToFile(const QString &path, QString *error);
    QString defaultPngFileName() const;
    void exportPng();
    // The Export PNG started last, while it runs; null otherwise.
    CanvasPngExport *runningPngExport() const { return pngExport; }
    void exportSelectedGuidePng();
    void addImageFromFile();

    // Drops onto the board; points are in the board's widget coordinates.
    bool acceptGuideSourceDrag(QDropEvent *event, const QPointF &viewPoint);
    bool dropGuideSources(QDropEvent *event, const QPointF &viewPoint);
    bool acceptImageFileDrag(QDropEvent *event, const QPointF &viewPoint);
    bool dropImageFiles(QDropEvent *event, const QPointF &viewPoint);

    void chooseTextColor();
    void chooseMaskColor();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildUi();
    void buildTitleGroups(QVBoxLayout *panel);
    void buildAddObjectGroup(QVBoxLayout *panel);
    void buildSelectedObjectGroup(QVBoxLayout *panel);
    void buildObjectPanels(QVBoxLayout *panel);
    void buildOutputGroups(QVBoxLayout *panel);
    void connectControls();
    void installShortcuts();
    void installCanvasCallbacks();
    void addTransformModeShortcut(const QString &key, int mode);
    void notifyObjectEdited();
    bool handleKeyPress(QObject *watched, QKeyEvent *event);
    bool routeDragEvent(QEvent *event, const QPointF &viewPoint);
    void refreshGuideSourceCombo();
    // The current object when it exists and, with kind >= 0, is of that kind.
    CanvasWidget::Object *editableObject(int kind) const;

    QList<CanvasGuideSource> guideSources;
    int selectedGuideSourceId = -1;
    QList<int> selectedGuideSourceIds;
    bool guideSourcesReceived = false;
    bool updatingSelectionControls = false;
    QString titleText;
    // A stored guide choice given before any guide was offered: resolved by the first
    // sources that arrive.
    int pendingSelectedGuideIndex = -1;
    std::function<void(const QString &)> titleChangedCallback;
    std::function<void()> framePresentedCallback;
    std::function<void(const QString &)> statusMessageCallback;
    std::function<QString()> projectFolderCallback;
    CanvasWidget *canvasWidget = nullptr;
    CanvasPngExport *pngExport = nullptr;
    QColor documentTitleBackground = QColor(91, 91, 91);
    bool updatingLayerList = false;

    QScrollArea *panelScrollArea = nullptr;
    QLineEdit *titleEdit = nullptr;
    QCheckBox *skipDocumentExportCheck = nullptr;
    QCheckBox *documentTitleVisibleCheck = nullptr;
    QCheckBox *customTitleCheck = nullptr;
    QLineEdit *documentTitleEdit = nullptr;
    QPushButton *documentTitleColorButton = nullptr;
    QList<QPushButton *> addObjectButtons;
    LayerListWidget *layerList = nullptr;
    QGroupBox *selectedObjectGroup = nullptr;
    QPushButton *translateButton = nullptr;
    QPushButton *rotateButton = nullptr;
    QPushButton *scaleButton = nullptr;
    QPushButton *resizeButton = nullptr;
    QPushButton *cropButton = nullptr;
    QDoubleSpinBox *positionXSpin = nullptr;
    QDoubleSpinBox *positionYSpin = nullptr;
    QDoubleSpinBox *rotationSpin = nullptr;
    QDoubleSpinBox *scaleXSpin = nullptr;
    QDoubleSpinBox *scaleYSpin = nullptr;
    QDoubleSpinBox *opacitySpin = nullptr;
    QDoubleSpinBox *cropXSpin = nullptr;
    QDoubleSpinBox *cropYSpin = nullptr;
    QDoubleSpinBox *cropWSpin = nullptr;
    QDoubleSpinBox *cropHSpin = nullptr;
    QPushButton *resetButton = nullptr;
    QGroupBox *guideImagePanel = nullptr;
    QWidget *guideSourceRow = nullptr;
    QComboBox *guideSourceCombo = nullptr;
    QCheckBox *widthDimensionCheck = nullptr;
    QCheckBox *heightDimensionCheck = nullptr;
    QPushButton *exportSelectedButton = nullptr;
    QGroupBox *commentPanel = nullptr;
    QLineEdit *commentTextEdit = nullptr;
    QDoubleSpinBox *commentFontScaleSpin = nullptr;
    QGroupBox *textBoxPanel = nullptr;
    QTextEdit *textBoxTextEdit = nullptr;
    QDoubleSpinBox *textBoxFontScaleSpin = nullptr;
    QCheckBox *textBoxBoldCheck = nullptr;
    QCheckBox *textBoxShadowCheck = nullptr;
    QComboBox *textBoxXAlignCombo = nullptr;
    QComboBox *textBoxYAlignCombo = nullptr;
    QPushButton *textBoxColorButton = nullptr;
    QGroupBox *maskPanel = nullptr;
    QPushButton *maskColorButton = nullptr;
    QWidget *maskRoundRow = nullptr;
    QDoubleSpinBox *maskRoundSpin = nullptr;
    QCheckBox *maskInverseCheck = nullptr;
    QCheckBox *maskWireframeCheck = nullptr;
    QWidget *maskLinesRow = nullptr;
    QSpinBox *maskULinesSpin = nullptr;
    QSpinBox *maskVLinesSpin = nullptr;
    QWidget *maskThicknessRow = nullptr;
    QDoubleSpinBox *maskThicknessSpin = nullptr;
    QPushButton *copyViewButton = nullptr;
    QPushButton *exportPngButton = nullptr;
    QCheckBox *showGridCheck = nullptr;
    QCheckBox *showRatiosCheck = nullptr;
    QCheckBox *totalDimensionsCheck = nullptr;
    QCheckBox *resolutionLabelCheck = nullptr;
    QCheckBox *snapCheck = nullptr;
    QCheckBox *showTitleCheck = nullptr;
    QPushButton *backgroundColorButton = nullptr;
    QPushButton *defaultBackgroundButton = nullptr;
};

// The small widget functions of the canvas page.
QDoubleSpinBox *createDoubleSpinBox(QWidget *parent, double minimum, double maximum, int decimals, double singleStep);
void applySpinBoxStyle(QAbstractSpinBox *box, int minimumWidth, int maximumWidth);
void addLabeledSpinRow(QWidget *parent, QGridLayout *grid, int row, const QString &label,
                       const QList<QPair<QString, QDoubleSpinBox *>> &boxes, int minimumWidth, int maximumWidth);
QIcon objectKindIcon(int kind);
void setObjectKindButtonIcon(QAbstractButton *button, int kind);
void updateColorButton(QPushButton *button, const QColor &color, bool enabled);
void installEventFilterOnTree(QObject *object);
// Whether typing belongs to a text field: the focus widget or one of its parents up to
// `stop` is a line edit outside any spin box, or a text edit.
bool isTextEntryFocused(const QWidget *stop);

// Rotation as the panel shows it: whole degrees in 0..360.
int shownCanvasRotation(double rotation);

// The file commands' names and remembered folders.
QString sanitizeCanvasFileName(const QString &name);
QString canvasExportDirectory();
QString canvasImageDirectory();
void rememberCanvasExportDirectory(const QString &folder);
void rememberCanvasImageDirectory(const QString &folder);
