#include "online/WebShareManager.h"

#include "online/OnlineText.h"
#include "online/WebServiceClient.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

enum Column { NameColumn, ExpiresColumn, SizeColumn, PinColumn, StatusColumn, LinkColumn, ColumnCount };

QString usageNote()
{
    return windowText("Expired shares count toward usage until deleted. They are automatically deleted 7 days after "
                      "expiration.");
}

QString megabytes(double bytes)
{
    return QString::number(bytes / 1048576.0, 'f', 1);
}

QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

void sizeButton(QPushButton *button, int minimumWidth)
{
    button->setMinimumWidth(minimumWidth);
    button->setFixedHeight(36);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

} // namespace

QString webShareUsageText(const QJsonObject &answer, const QStringList &secrets)
{
    const QJsonObject usage = answer.value(QLatin1String("usage")).toObject();
    const QJsonObject quota = answer.value(QLatin1String("quota")).toObject();
    const int count = usage.value(QLatin1String("count")).toInt();
    const int maxShares = quota.value(QLatin1String("maxShares")).toInt();
    const double bytes = usage.value(QLatin1String("bytes")).toDouble();
    const double maxBytes = quota.value(QLatin1String("maxBytes")).toDouble();
    const double freeBytes = std::max(maxBytes - bytes, 0.0);
    QString text = windowText("Shares: %1 / %2 used · Available: %3\nStorage: %4 / %5 MB used · Available: %6 MB\n"
                              "New share duration: %7 month(s) · Maximum 100 MB per share")
                       .arg(QString::number(count), QString::number(maxShares),
                            QString::number(std::max(maxShares - count, 0)), megabytes(bytes), megabytes(maxBytes),
                            megabytes(freeBytes), QString::number(quota.value(QLatin1String("months")).toInt()));
    // The installation identifier and the share credential are never shown, whatever the
    // service answers.
    const QString hardwareId = answer.value(QLatin1String("hardwareId")).toString();
    const bool secret = std::any_of(secrets.cbegin(), secrets.cend(), [&hardwareId](const QString &value) {
        return !value.isEmpty() && hardwareId.contains(value);
    });
    if (!secret)
        text += windowText("\nHardware ID: %1").arg(hardwareId);
    return text;
}

WebShareManagerDialog::WebShareManagerDialog(QWidget *parent, Host host) : QDialog(parent), m_host(std::move(host))
{
    setWindowTitle(windowText("3D Web Share"));
    resize(600, 590);
    auto *layout = new QVBoxLayout(this);

    usageLabel = new QLabel(windowText("Checking usage…"), this);
    usageLabel->setWordWrap(true);
    layout->addWidget(usageLabel);

    table = new QTableWidget(0, ColumnCount, this);
    table->setHorizontalHeaderLabels({windowText("Share Name"), windowText("Expires"), windowText("Size"),
                                      windowText("PIN"), windowText("Status"), windowText("Link")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    for (int column = ExpiresColumn; column < ColumnCount; ++column)
        table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    layout->addWidget(table, 1);

    statusLabel = new QLabel(usageNote(), this);
    statusLabel->setWordWrap(true);
    layout->addWidget(statusLabel);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(8);
    refreshButton = new QPushButton(windowText("Refresh"), this);
    sizeButton(refreshButton, 80);
    deleteButton = new QPushButton(windowText("Delete Checked"), this);
    sizeButton(deleteButton, 145);
    shareButton = new QPushButton(windowText("Share Current 3D View"), this);
    shareButton->setObjectName(QStringLiteral("shareCurrent3DViewButton"));
    shareButton->setStyleSheet(QStringLiteral("QPushButton { background: #008c52; color: white; padding: 0px 12px; } "
                                              "QPushButton:disabled { background: #303a34; color: #809087; }"));
    sizeButton(shareButton, 190);
    closeButton = new QPushButton(windowText("Close"), this);
    sizeButton(closeButton, 80);
    buttons->addWidget(refreshButton);
    buttons->addWidget(deleteButton);
    buttons->addStretch(1);
    buttons->addWidget(shareButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { updateShareButtons(); });
    connect(table, &QTableWidget::itemChanged, this, [this] { updateShareButtons(); });
    connect(refreshButton, &QPushButton::clicked, this, [this] { refreshShares(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { deleteCheckedShares(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(shareButton, &QPushButton::clicked, this, &QDialog::accept);

    m_network = new QNetworkAccessManager(this);
}

WebShareManagerDialog::~WebShareManagerDialog() = default;

bool WebShareManagerDialog::viewAvailable() const
{
    return m_host.viewAvailable && m_host.viewAvailable();
}

void WebShareManagerDialog::run()
{
    for (;;) {
        usageLoaded = false;
        updateShareButtons();
        QTimer::singleShot(0, this, [this] { refreshShares(); });
        if (exec() != QDialog::Accepted)
            return;
        if (viewAvailable() && m_host.shareView)
            m_host.shareView();
    }
}

bool WebShareManagerDialog::sendShareRequest(const QString &suffix, bool remove, QJsonObject &answer)
{
    busy = true;
    updateShareButtons();
    statusLabel->setText(remove ? windowText("Deleting share…") : windowText("Loading usage and shares from the server…"));

    QString message;
    bool ok = false;
    QString credentialError;
    const QString credential = webShareCredential(&credentialError);
    if (credential.isEmpty()) {
        answer = QJsonObject();
        message = windowText("The share credential cannot be kept: %1").arg(credentialError);
    } else {
        QUrl url = webShareEndpointUrl();
        url.setPath(url.path(QUrl::FullyEncoded) + suffix, QUrl::StrictMode);
        QNetworkRequest request(url);
        prepareWebShareRequest(request, credential, transferTimeoutMs);
        QNetworkReply *reply =
            sendWebServiceRequest(m_network, request, remove ? QByteArrayLiteral("DELETE") : QByteArrayLiteral("GET"));
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, reply, [reply] {
            if (!reply->isFinished())
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        timer.start(requestTimeoutMs);
        if (!reply->isFinished())
            loop.exec();
        timer.stop();
        answer = QJsonDocument::fromJson(reply->isReadable() ? reply->readAll() : QByteArray()).object();
        const QJsonValue error = answer.value(QLatin1String("error"));
        message = error.isUndefined() ? reply->errorString() : error.toString();
        ok = reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
    }

    busy = false;
    updateShareButtons();
    statusLabel->setText(ok ? usageNote() : message);
    return ok;
}

void WebShareManagerDialog::refreshShares()
{
    if (busy || deleting)
        return;
    usageLoaded = false;
    updateShareButtons();
    QJsonObject answer;
    if (!sendShareRequest(QStringLiteral("/mine"), false, answer)) {
        // Usage shown before stays; a first request that fails must not go on saying it checks.
        if (!usageShown)
            usageLabel->setText(windowText("Usage unavailable."));
        return;
    }
    usageShown = true;

    const QJsonObject usage = answer.value(QLatin1String("usage")).toObject();
    const QJsonObject quota = answer.value(QLatin1String("quota")).toObject();
    const int count = usage.value(QLatin1String("count")).toInt();
    const int maxShares = quota.value(QLatin1String("maxShares")).toInt();
    const double freeBytes = std::max(
        quota.value(QLatin1String("maxBytes")).toDouble() - usage.value(QLatin1String("bytes")).toDouble(), 0.0);
    usageLoaded = true;
    shareAllowed = maxShares - count > 0 && freeBytes > 0.0;
    usageLabel->setText(webShareUsageText(answer, {webShareCredential(), installationId()}));
    shareButton->setToolTip(
        shareAllowed ? windowText("Share the current scene from the 3D View that opened this window.")
                     : windowText("Share limit reached. Delete existing shares or ask an administrator to adjust your "
                                  "limits."));
    shares = answer.value(QLatin1String("shares")).toArray();
    fillTable();
    table->clearSelection();
    table->setCurrentItem(nullptr);
    updateShareButtons();
}

QWidget *WebShareManagerDialog::pinCell(const QString &pin)
{
    auto *cell = new QWidget;
    cell->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(3, 2, 3, 2);
    row->setSpacing(4);
    auto *shown = new QLabel(windowText("Set"), cell);
    shown->setObjectName(QStringLiteral("sharePinLabel"));
    auto *reveal = new QToolButton(cell);
    reveal->setObjectName(QStringLiteral("sharePinRevealButton"));
    reveal->setCheckable(true);
    reveal->setText(windowText("Show"));
    reveal->setToolTip(windowText("Show this share's PIN"));
    connect(reveal, &QToolButton::toggled, cell, [shown, reveal, pin](bool on) {
        shown->setText(on ? pin : windowText("Set"));
        reveal->setText(on ? windowText("Hide") : windowText("Show"));
    });
    row->addWidget(shown);
    row->addWidget(reveal);
    row->addStretch(1);
    return cell;
}

QWidget *WebShareManagerDialog::linkCell(const QString &url)
{
    auto *cell = new QWidget;
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(3, 2, 3, 2);
    row->setSpacing(4);
    auto *open = new QPushButton(windowText("Open"), cell);
    open->setObjectName(QStringLiteral("shareOpenButton"));
    auto *copy = new QPushButton(windowText("Copy"), cell);
    copy->setObjectName(QStringLiteral("shareCopyButton"));
    const QUrl link(url);
    const bool usable = webShareLinkAllowed(link, false);
    for (QPushButton *button : {open, copy}) {
        button->setMinimumWidth(0);
        button->setStyleSheet(QStringLiteral("padding: 3px 6px;"));
        button->setEnabled(usable);
        row->addWidget(button);
    }
    open->setToolTip(url);
    copy->setToolTip(windowText("Copy this share link"));
    connect(open, &QPushButton::clicked, this, [link] { QDesktopServices::openUrl(link); });
    connect(copy, &QPushButton::clicked, this, [this, url] {
        QApplication::clipboard()->setText(url);
        statusLabel->setText(windowText("Share link copied to clipboard."));
    });
    return cell;
}

void WebShareManagerDialog::fillTable()
{
    const QSignalBlocker quiet(table);
    table->setRowCount(0);
    table->setRowCount(int(shares.size()));
    for (int row = 0; row < shares.size(); ++row) {
        const QJsonObject share = shares.at(row).toObject();
        auto *name = new QTableWidgetItem(share.value(QLatin1String("title")).toString());
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        name->setCheckState(Qt::Unchecked);
        table->setItem(row, NameColumn, name);

        const QDateTime expires =
            QDateTime::fromString(share.value(QLatin1String("expiresAt")).toString(), Qt::ISODateWithMs);
        table->setItem(row, ExpiresColumn,
                       readOnlyItem(expires.isValid() ? expires.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                                      : QString()));
        table->setItem(row, SizeColumn,
                       readOnlyItem(megabytes(share.value(QLatin1String("bytes")).toDouble()) + QStringLiteral(" MB")));

        const bool pinSet = share.value(QLatin1String("pinRequired")).toBool();
        table->setItem(row, PinColumn, readOnlyItem(pinSet ? windowText("Set") : windowText("None")));
        if (pinSet)
            table->setCellWidget(row, PinColumn, pinCell(share.value(QLatin1String("pin")).toString()));

        table->setItem(row, StatusColumn,
                       readOnlyItem(share.value(QLatin1String("expired")).toBool() ? windowText("Expired")
                                                                                   : windowText("Active")));
        table->setItem(row, LinkColumn, readOnlyItem(QString()));
        table->setCellWidget(row, LinkColumn, linkCell(share.value(QLatin1String("url")).toString()));
    }
}

int WebShareManagerDialog::checkedShareCount() const
{
    int checked = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, NameColumn);
        if (item && item->checkState() == Qt::Checked)
            ++checked;
    }
    return checked;
}

void WebShareManagerDialog::deleteCheckedShares()
{
    if (busy || deleting)
        return;
    QList<QJsonObject> checked;
    for (int row = 0; row < table->rowCount() && row < shares.size(); ++row) {
        const QTableWidgetItem *item = table->item(row, NameColumn);
        if (item && item->checkState() == Qt::Checked)
            checked.append(shares.at(row).toObject());
    }
    if (checked.isEmpty())
        return;

    QMessageBox question(QMessageBox::Question, windowText("Delete Shares"),
                         windowText("Delete %1 checked share(s)?\nTheir links will no longer be available.")
                             .arg(checked.size()),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.button(QMessageBox::Yes)->setText(windowText("Delete"));
    question.button(QMessageBox::No)->setText(windowText("Cancel"));
    question.setDefaultButton(QMessageBox::No);
    if (question.exec() != QMessageBox::Yes)
        return;

    deleting = true;
    updateShareButtons();
    int deleted = 0;
    QString firstError;
    bool failed = false;
    for (const QJsonObject &share : std::as_const(checked)) {
        const QString id = share.value(QLatin1String("id")).toString();
        QJsonObject answer;
        if (!sendShareRequest(QStringLiteral("/") + QString::fromLatin1(QUrl::toPercentEncoding(id)), true, answer)) {
            firstError = statusLabel->text();
            failed = true;
            break;
        }
        ++deleted;
    }
    deleting = false;
    refreshShares();
    statusLabel->setText(failed ? windowText("Deleted %1 of %2 share(s). %3")
                                      .arg(QString::number(deleted), QString::number(checked.size()), firstError)
                                : windowText("Deleted %1 share(s).").arg(deleted));
}

void WebShareManagerDialog::updateShareButtons()
{
    const bool idle = !busy && !deleting;
    const int checked = checkedShareCount();
    deleteButton->setEnabled(idle && checked > 0);
    deleteButton->setText(checked > 0 ? windowText("Delete Checked (%1)").arg(checked) : windowText("Delete Checked"));
    refreshButton->setEnabled(idle);
    closeButton->setEnabled(idle);
    table->setEnabled(idle);
    shareButton->setEnabled(idle && usageLoaded && shareAllowed && viewAvailable());
}
