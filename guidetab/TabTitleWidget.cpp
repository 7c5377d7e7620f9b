#include "guidetab/TabTitleWidget.h"

#include <QLineEdit>
#include <QVBoxLayout>

TabTitleWidget::TabTitleWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    titleEdit = new QLineEdit(this);
    titleEdit->setPlaceholderText(QStringLiteral("Title"));
    layout->addWidget(titleEdit);
}

TabTitleWidget::~TabTitleWidget() = default;

QLineEdit *TabTitleWidget::lineEdit() const
{
    return titleEdit;
}

void TabTitleWidget::setPlaceholderText(const QString &text)
{
    if (titleEdit)
        titleEdit->setPlaceholderText(text);
}
