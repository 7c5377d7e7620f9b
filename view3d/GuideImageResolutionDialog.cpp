#include "view3d/GuideImageResolutionDialog.h"

#include "view3d/CreateProjectorsDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QString>

#include <algorithm>
#include <utility>

namespace {

QString text(const char *source)
{
    return QCoreApplication::translate("GuideImageResolutionDialog", source);
}

} // namespace

bool askGuideImageResolution(QWidget *parent, const QString &label, int &width, int &height)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(text("Create Guide Image - %1").arg(label));
    dialog.setMinimumWidth(360);
    auto *form = new QFormLayout(&dialog);
    const auto resolutionSpin = [&dialog](int value) {
        auto *spin = new QSpinBox(&dialog);
        spin->setRange(1, 16384);
        spin->setSingleStep(1);
        spin->setValue(std::clamp(value, 1, 16384));
        return spin;
    };
    QSpinBox *widthSpin = resolutionSpin(width);
    QSpinBox *heightSpin = resolutionSpin(height);
    form->addRow(text("Projector Resolution W"), widthSpin);
    form->addRow(text("Projector Resolution H"), heightSpin);
    // Plain buttons: a button box makes its OK button the default when shown, and Enter in
    // a field would then close the dialog.
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    for (const auto &[caption, accept] : {std::pair{"OK", true}, std::pair{"Cancel", false}}) {
        auto *button = new QPushButton(text(caption), &dialog);
        button->setDefault(false);
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, &dialog, accept ? &QDialog::accept : &QDialog::reject);
        buttons->addWidget(button);
    }
    form->addRow(buttons);
    installSelectAllSpinValueFilter(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    width = widthSpin->value();
    height = heightSpin->value();
    return true;
}
