#include "guidetab/GuideHelpDialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

void showGuideHelpDialog(QWidget *parent, const QString &title, const QString &text)
{
    // On the heap: the parent may go away while the dialog runs its own loop.
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(18, 18, 18, 16);
    layout->setSpacing(16);

    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    auto *badge = new QLabel(QStringLiteral("?"), dialog);
    badge->setFixedSize(42, 42);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("QLabel {"
                                        "  color: #33e68a;"
                                        "  border: 2px solid #33e68a;"
                                        "  border-radius: 21px;"
                                        "  font-size: 24px;"
                                        "  font-weight: 700;"
                                        "}"));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto *message = new QLabel(text, dialog);
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(message, 1);
    layout->addLayout(row);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setMinimumWidth(118);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog.data(), &QDialog::accept);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    dialog->resize(560, dialog->sizeHint().height());
    dialog->exec();
    delete dialog.data();
}
