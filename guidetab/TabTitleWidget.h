#pragma once

#include <QWidget>

class QLineEdit;

// The title editor at the top of a tab's panel.
class TabTitleWidget : public QWidget {
    Q_OBJECT
public:
    explicit TabTitleWidget(QWidget *parent = nullptr);
    ~TabTitleWidget() override;

    QLineEdit *lineEdit() const;
    void setPlaceholderText(const QString &text);

private:
    QLineEdit *titleEdit = nullptr;
};
