#pragma once
// Shared by the web service tests: environment variables set for one test and restored
// afterwards, and a reply with canned status, error and body.
#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QVariant>

#include <functional>

// Settings and standard folders of the test's own, empty at the start.
inline void useTestSettings(const char *applicationName)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
    QCoreApplication::setApplicationName(QLatin1String(applicationName));
    QSettings().clear();
}

// Sets (or, for an invalid QVariant, unsets) variables and restores them when destroyed.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second.isValid())
                qputenv(it->first.constData(), it->second.toByteArray());
            else
                qunsetenv(it->first.constData());
        }
    }
    void set(const char *name, const QVariant &value)
    {
        m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name) ? QVariant(qgetenv(name)) : QVariant()});
        if (value.isValid())
            qputenv(name, value.toString().toUtf8());
        else
            qunsetenv(name);
    }

private:
    QList<QPair<QByteArray, QVariant>> m_saved;
};

// A finished reply with the given network error, HTTP status (0: none) and body.
class CannedReply : public QNetworkReply {
public:
    CannedReply(QNetworkReply::NetworkError error, const QString &errorText, int status, const QByteArray &body)
        : m_body(body)
    {
        if (status != 0)
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        open(QIODevice::ReadOnly);  // before the error: opening clears the error text
        setError(error, errorText);
        setFinished(true);
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return m_body.size() - m_offset + QNetworkReply::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, qint64(m_body.size()) - m_offset);
        memcpy(data, m_body.constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }

private:
    QByteArray m_body;
    qint64 m_offset = 0;
};

// Calls `action` with the active modal widget every 20 ms, from the event loop, until it
// returns true; so a test can drive a dialog that another call runs with exec(). The
// timer is returned so that the caller can stop it once the dialog is over.
inline QTimer *whenModal(const std::function<bool(QWidget *)> &action)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !action(modal))
            return;
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
    return timer;
}

// Presses the button in the next message box; its text and informative text go to seenText.
inline void answerNextMessageBox(QMessageBox::StandardButton button, QString *seenText = nullptr)
{
    whenModal([button, seenText](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        if (seenText)
            *seenText = box->text() + u'\n' + box->informativeText();
        box->button(button)->click();
        return true;
    });
}
