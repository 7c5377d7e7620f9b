#pragma once
// An X display of its own for a test that starts the program: a screen size of its choice,
// and no windows of the other tests beside the program's. Stopped when it goes away.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

class PrivateDisplay {
public:
    // Empty name when Xvfb is missing or does not start.
    explicit PrivateDisplay(const QString &screenSize)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return;
        m_server.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                 QStringLiteral("0"), screenSize + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                                 QStringLiteral("tcp")});
        if (!m_server.waitForStarted())
            return;
        // The server writes its display number once it accepts clients.
        QByteArray number;
        const QDeadlineTimer deadline(20000);
        while (!number.endsWith('\n') && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
        }
        if (number.endsWith('\n') && !number.trimmed().isEmpty())
            m_name = ':' + number.trimmed();
    }
    ~PrivateDisplay()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            m_server.kill();
    }
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    // ":N", for DISPLAY.
    QByteArray name() const { return m_name; }

    // The environment with DISPLAY on this display and no authority file of another.
    QProcessEnvironment environment(QProcessEnvironment environment) const
    {
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_name));
        environment.remove(QStringLiteral("XAUTHORITY"));
        return environment;
    }

private:
    QProcess m_server;
    QByteArray m_name;
};
