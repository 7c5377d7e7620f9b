// The guide sources a canvas tab is offered, its choice among them, the Add Guide dialog,
// and the tab's stored settings.
#include "canvas/CanvasTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

bool sameSources(const QList<CanvasGuideSource> &a, const QList<CanvasGuideSource> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const CanvasGuideSource &x = a[i], &y = b[i];
        if (x.guideSourceId != y.guideSourceId || x.title != y.title || x.fallbackWidth != y.fallbackWidth
            || x.fallbackHeight != y.fallbackHeight || x.thumbnail.size() != y.thumbnail.size()
            || x.thumbnail.cacheKey() != y.thumbnail.cacheKey()
            || (x.texture ? x.texture->renderKey : 0) != (y.texture ? y.texture->renderKey : 0))
            return false;
    }
    return true;
}

QSize shownGuideSize(const CanvasGuideSource &s)
{
    QSize size;
    if (s.pixelSize.isValid() && s.pixelSize.width() > 0 && s.pixelSize.height() > 0)
        size = s.pixelSize;
    else if (s.texture && s.texture->isValid())
        size = s.texture->size;
    else if (s.thumbnail.isNull())
        size = QSize(std::max(1, s.fallbackWidth), std::max(1, s.fallbackHeight));
    else
        size = s.thumbnail.size();
    return QSize(std::max(1, size.width()), std::max(1, size.height()));
}

bool checkBoxOn(const QCheckBox *box)
{
    return box && box->isChecked();
}

} // namespace

QList<int> CanvasTab::validGuideSourceIds(const QList<int> &ids) const
{
    QList<int> valid;
    for (const CanvasGuideSource &source : guideSources)
        if (ids.contains(source.guideSourceId) && !valid.contains(source.guideSourceId))
            valid.append(source.guideSourceId);
    return valid;
}

void CanvasTab::setSelectedGuideSources(const QList<int> &ids, int currentId)
{
    selectedGuideSourceIds = validGuideSourceIds(ids);
    if (selectedGuideSourceIds.isEmpty())
        selectedGuideSourceId = -1;
    else
        selectedGuideSourceId = selectedGuideSourceIds.contains(currentId) ? currentId : selectedGuideSourceIds.first();
}

void CanvasTab::refreshGuideSourceCombo()
{
    if (!guideSourceCombo)
        return;
    const QSignalBlocker blocker(guideSourceCombo);
    guideSourceCombo->clear();
    for (const CanvasGuideSource &source : guideSources)
        guideSourceCombo->addItem(QIcon(), source.title, source.guideSourceId);
    guideSourceCombo->setCurrentIndex(-1);
}

void CanvasTab::setGuideSources(const QList<CanvasGuideSource> &sources, bool force)
{
    if (!force && !hasPendingGuideSettings() && guideSourcesReceived && sameSources(sources, guideSources))
        return;
    const int rememberedCurrent = selectedGuideSourceId;
    const QList<int> remembered = selectedGuideSourceIds;
    guideSources = sources;
    guideSourcesReceived = true;
    refreshGuideSourceCombo();
    const auto offered = [this](int id) {
        return std::any_of(guideSources.cbegin(), guideSources.cend(),
                           [id](const CanvasGuideSource &s) { return s.guideSourceId == id; });
    };
    int chosenCurrent = rememberedCurrent;
    QList<int> chosen = remembered;
    if (pendingSelectedGuideIndex >= 0 && !guideSources.isEmpty()) {
        if (pendingSelectedGuideIndex < guideSources.size()) {
            chosenCurrent = guideSources[pendingSelectedGuideIndex].guideSourceId;
            chosen = {chosenCurrent};
        }
        pendingSelectedGuideIndex = -1;
    }
    QList<int> kept;
    for (int id : chosen)
        if (offered(id) && !kept.contains(id))
            kept.append(id);
    selectedGuideSourceId = offered(chosenCurrent) ? chosenCurrent
                            : guideSources.isEmpty()   ? -1
                                                       : guideSources.first().guideSourceId;
    if (kept.isEmpty() && selectedGuideSourceId >= 0)
        kept = {selectedGuideSourceId};
    setSelectedGuideSources(kept, selectedGuideSourceId);
    if (canvasWidget)
        canvasWidget->setGuideSources(guideSources, force);
    updateSelectedObjectPanel(canvasWidget && canvasWidget->currentObject());
    installEventFilterOnTree(this);
}

void CanvasTab::showAddGuideDialog()
{
    if (!canvasWidget)
        return;
    if (guideSources.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Add Guide"), QStringLiteral("No guide tab is available."),
                             QMessageBox::Ok);
        return;
    }
    const QList<int> preselected =
        selectedGuideSourceIds.isEmpty() ? QList<int>{guideSources.first().guideSourceId} : selectedGuideSourceIds;

    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("canvasAddGuideDialog"));
    dialog.setWindowTitle(QStringLiteral("Add Guide"));
    dialog.resize(460, 560);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    auto *selectAll = new QCheckBox(QStringLiteral("Select All"), &dialog);
    layout->addWidget(selectAll);
    auto *scroll = new QScrollArea(&dialog);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(320);
    auto *content = new QWidget(scroll);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(6, 6, 6, 6);
    rows->setSpacing(6);
    QList<QCheckBox *> checks;
    for (const CanvasGuideSource &source : guideSources) {
        auto *row = new QWidget(content);
        row->setStyleSheet(QStringLiteral("QWidget { background: transparent; }QWidget:hover { background: "
                                          "rgba(79, 140, 255, 28); }"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(6, 6, 6, 6);
        rowLayout->setSpacing(8);
        auto *check = new QCheckBox(row);
        check->setChecked(preselected.contains(source.guideSourceId));
        check->setProperty("guideSourceId", source.guideSourceId);
        auto *preview = new QLabel(row);
        preview->setFixedSize(92, 52);
        preview->setAlignment(Qt::AlignCenter);
        preview->setFrameShape(QFrame::StyledPanel);
        if (source.thumbnail.isNull())
            preview->setText(QStringLiteral("No preview"));
        else
            preview->setPixmap(QPixmap::fromImage(
                source.thumbnail.scaled(QSize(84, 48), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        const QString name = source.title.trimmed().isEmpty() ? QStringLiteral("Guide") : source.title.trimmed();
        const QSize size = shownGuideSize(source);
        auto *text = new QLabel(QStringLiteral("%1\n%2 x %3px").arg(name).arg(size.width()).arg(size.height()), row);
        text->setWordWrap(true);
        rowLayout->addWidget(check);
        rowLayout->addWidget(preview);
        rowLayout->addWidget(text, 1);
        rows->addWidget(row);
        checks.append(check);
    }
    rows->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *addButton = buttons->addButton(QStringLiteral("Add Selected"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    const auto sync = [selectAll, addButton, checks] {
        const auto n = std::count_if(checks.cbegin(), checks.cend(), [](const QCheckBox *c) { return c->isChecked(); });
        const auto N = checks.size();
        const QSignalBlocker blocker(selectAll);
        selectAll->setTristate(n > 0 && n < N);
        selectAll->setCheckState(n == N ? Qt::Checked : n > 0 ? Qt::PartiallyChecked : Qt::Unchecked);
        addButton->setEnabled(n > 0);
    };
    connect(selectAll, &QCheckBox::clicked, &dialog, [checks, sync](bool on) {
        for (QCheckBox *check : checks) {
            const QSignalBlocker blocker(check);
            check->setChecked(on);
        }
        sync();
    });
    for (QCheckBox *check : checks)
        connect(check, &QCheckBox::toggled, &dialog, [sync] { sync(); });
    sync();

    if (dialog.exec() != QDialog::Accepted)
        return;
    QList<int> ids;
    for (QCheckBox *check : checks)
        if (check->isChecked())
            ids.append(check->property("guideSourceId").toInt());
    if (ids.isEmpty())
        return;
    setSelectedGuideSources(ids, ids.first());
    QList<CanvasGuideSource> chosen;
    for (const CanvasGuideSource &source : guideSources)
        if (ids.contains(source.guideSourceId))
            chosen.append(source);
    if (chosen.isEmpty() || !canvasWidget)
        return;
    canvasWidget->addGuideImageObjects(chosen, true, true);
    canvasWidget->setFocus();
}

CanvasTabSettings CanvasTab::settings(std::function<int(int)> m) const
{
    CanvasTabSettings s;
    if (canvasWidget)
        s = canvasWidget->captureSettings(m);
    s.title = titleText.trimmed();
    s.documentCustomTitleEnabled = checkBoxOn(customTitleCheck);
    s.documentTitleVisible = !documentTitleVisibleCheck || documentTitleVisibleCheck->isChecked();
    s.documentExportSkipped = checkBoxOn(skipDocumentExportCheck);
    s.documentCustomTitle = documentTitleEdit ? documentTitleEdit->text().trimmed() : QString();
    s.documentTitleBackgroundColor = documentTitleBackground;
    if (pendingSelectedGuideIndex >= 0)
        s.selectedGuideIndex = pendingSelectedGuideIndex;
    else
        s.selectedGuideIndex = m ? m(selectedGuideSourceId) : -1;
    const struct {
        QCheckBox *box;
        bool CanvasTabSettings::*flag;
    } flags[] = {{showGridCheck, &CanvasTabSettings::gridVisible},
                 {showRatiosCheck, &CanvasTabSettings::ratioVisible},
                 {totalDimensionsCheck, &CanvasTabSettings::boundsDimensionsVisible},
                 {resolutionLabelCheck, &CanvasTabSettings::boundsResolutionVisible},
                 {showTitleCheck, &CanvasTabSettings::titleVisible},
                 {snapCheck, &CanvasTabSettings::snap}};
    for (const auto &f : flags)
        if (f.box)
            s.*f.flag = f.box->isChecked();
    if (canvasWidget) {
        const QColor bg = canvasWidget->backgroundColor();
        s.backgroundColor = bg.isValid() ? bg.toRgb() : QColor(45, 45, 45);
    }
    return s;
}

void CanvasTab::applySettings(const CanvasTabSettings &s)
{
    titleText = s.title.trimmed();
    if (titleEdit) {
        const QSignalBlocker blocker(titleEdit);
        titleEdit->setText(titleText);
    }
    if (s.selectedGuideIndex >= 0 && s.selectedGuideIndex < guideSources.size())
        selectedGuideSourceId = guideSources[s.selectedGuideIndex].guideSourceId;
    else
        selectedGuideSourceId = guideSources.isEmpty() ? -1 : guideSources.first().guideSourceId;
    pendingSelectedGuideIndex = guideSources.isEmpty() ? s.selectedGuideIndex : -1;
    selectedGuideSourceIds = selectedGuideSourceId >= 0 ? QList<int>{selectedGuideSourceId} : QList<int>{};
    if (canvasWidget) {
        canvasWidget->loadSettings(s, guideSources);
        canvasWidget->title = titleText;
        canvasWidget->update();
    }
    const struct {
        QCheckBox *box;
        bool value;
    } viewFlags[] = {{showGridCheck, s.gridVisible},
                     {showRatiosCheck, s.ratioVisible},
                     {totalDimensionsCheck, s.boundsDimensionsVisible},
                     {resolutionLabelCheck, s.boundsResolutionVisible},
                     {showTitleCheck, s.titleVisible},
                     {snapCheck, s.snap}};
    for (const auto &f : viewFlags) {
        if (f.box) {
            const QSignalBlocker blocker(f.box);
            f.box->setChecked(f.value);
        }
    }
    if (customTitleCheck)
        customTitleCheck->setChecked(s.documentCustomTitleEnabled);
    if (documentTitleVisibleCheck)
        documentTitleVisibleCheck->setChecked(s.documentTitleVisible);
    if (skipDocumentExportCheck)
        skipDocumentExportCheck->setChecked(s.documentExportSkipped);
    if (documentTitleEdit)
        documentTitleEdit->setText(s.documentCustomTitle);
    documentTitleBackground =
        s.documentTitleBackgroundColor.isValid() ? s.documentTitleBackgroundColor.toRgb() : QColor(91, 91, 91);
    updateColorButton(documentTitleColorButton, documentTitleBackground, true);
    updateDocumentTitleControls();
    if (canvasWidget) {
        const bool changed = canvasWidget->boundsDimensionsVisible != s.boundsDimensionsVisible
                             || canvasWidget->boundsResolutionVisible != s.boundsResolutionVisible
                             || canvasWidget->titleVisible != s.titleVisible;
        canvasWidget->boundsDimensionsVisible = s.boundsDimensionsVisible;
        canvasWidget->boundsResolutionVisible = s.boundsResolutionVisible;
        canvasWidget->titleVisible = s.titleVisible;
        if (changed)
            canvasWidget->repaintNow();
    }
    updateColorButton(backgroundColorButton, s.backgroundColor.isValid() ? s.backgroundColor.toRgb() : QColor(45, 45, 45),
                      true);
    refreshGuideSourceCombo();
    updateSelectedObjectPanel(false);
    syncTransformModeButtons();
    if (titleChangedCallback)
        titleChangedCallback(titleText);
}
