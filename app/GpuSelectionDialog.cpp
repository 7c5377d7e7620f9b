// Settings > GPU Selection: the adapter for the next start, with an optional restart.
#include "app/MainWindow.h"

#include "d3d/GpuAdapterSelection.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kSelectionMessageMs = 2500;
constexpr int kRestartRequiredMessageMs = 3500;

QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

void MainWindow::showGpuSelectionDialog()
{
    QDialog dialog(this);
    dialog.setWindowTitle(tr("GPU Selection"));
    dialog.setMinimumWidth(520);
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    auto *combo = new QComboBox(&dialog);
    combo->setMinimumContentsLength(36);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->addItem(tr("Auto (High Performance GPU)"), autoGpuAdapterKey());
    const QList<GpuAdapterInfo> adapters = enumerateGpuAdapters();
    for (const GpuAdapterInfo &adapter : adapters)
        combo->addItem(gpuAdapterDisplayName(adapter), adapter.key);

    const QString preferred = preferredGpuAdapterKey();
    int selected = combo->findData(preferred, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (selected < 0 && preferred != autoGpuAdapterKey()) {
        // A chosen adapter that has gone stays selectable, so confirming keeps the key.
        combo->addItem(tr("Selected GPU is unavailable"), preferred);
        selected = combo->count() - 1;
    }
    combo->setCurrentIndex(std::max(selected, 0));

    form->addRow(tr("GPU"), combo);
    layout->addWidget(wrappedLabel(tr("The chosen GPU is used from the next start of TarvolentGuide. Until then "
                                      "every open view keeps drawing with OpenGL on the current GPU."),
                                   &dialog));
    if (adapters.isEmpty())
        layout->addWidget(wrappedLabel(tr("No hardware GPU was found on this system. Auto mode draws with OpenGL on "
                                          "the software renderer (llvmpipe)."),
                                       &dialog));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted)
        return;

    const QString key = combo->currentData().toString();
    const QString old = preferredGpuAdapterKey();
    QSettings().setValue(QStringLiteral("graphics/adapterKey"), key);
    setPreferredGpuAdapterKey(key);
    if (preferredGpuAdapterKey() == old) {
        statusBar()->showMessage(tr("GPU selection unchanged."), kSelectionMessageMs);
        return;
    }

    QMessageBox box(QMessageBox::Information, tr("GPU Selection"), tr("GPU selection was saved."),
                    QMessageBox::NoButton, this);
    box.setInformativeText(tr("Restart TarvolentGuide now to draw every view with it."));
    QPushButton *restartButton = box.addButton(tr("Restart Now"), QMessageBox::AcceptRole);
    QPushButton *laterButton = box.addButton(tr("Later"), QMessageBox::RejectRole);
    box.setDefaultButton(restartButton);
    box.setEscapeButton(laterButton);
    box.exec();
    if (box.clickedButton() != restartButton) {
        statusBar()->showMessage(tr("GPU selection saved. Restart required."), kRestartRequiredMessageMs);
        return;
    }

    // Asked here, not in the close that follows: the new instance is already running then.
    if (!maybeSaveBeforeClose())
        return;
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    if (startDetachedProcess
        && startDetachedProcess(QCoreApplication::applicationFilePath(), arguments,
                                QCoreApplication::applicationDirPath())) {
        restartForGpuPending = true;
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        return;
    }
    QMessageBox::warning(this, tr("GPU Selection"),
                         tr("TarvolentGuide could not restart automatically. Please restart it manually."));
}
