#include "app/KeptTabPage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

KeptTabPage::KeptTabPage(const QString &kind, const QJsonObject &json, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_json(json)
{
    buildNotice();
}

KeptTabPage::KeptTabPage(const Guide3DViewSettings &view, QWidget *parent)
    : QWidget(parent), m_kind(QStringLiteral("3dView")), m_view(view)
{
    buildNotice();
}

void KeptTabPage::buildNotice()
{
    setObjectName(QStringLiteral("tarvolentKeptTabPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *label = new QLabel(
        QCoreApplication::translate("MainWindow",
                                    "This tab cannot be shown in this version. It stays in the project and is saved unchanged."),
        this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 170);"));
    layout->addStretch(1);
    layout->addWidget(label);
    layout->addStretch(1);
}

QString KeptTabPage::storedTitle() const
{
    if (m_kind == QLatin1String("3dView"))
        return m_view.title.trimmed();
    const QJsonValue title = m_json.value(QLatin1String("title"));
    return title.isString() ? title.toString().trimmed() : QString();
}

bool isKeptTabKind(const QString &kind)
{
    return kind == QLatin1String("3dView");
}
