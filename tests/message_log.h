#pragma once
// The Qt messages of a test process, kept while a scope lasts and still passed on to the
// handler installed before; messages may come from any thread.
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Every Qt message of the process from construction on.
class MessageLog {
public:
    MessageLog()
    {
        instance() = this;
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog()
    {
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }
    QString text() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_lines.join(u'\n');
    }

private:
    static MessageLog *&instance()
    {
        static MessageLog *log = nullptr;
        return log;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (MessageLog *log = instance()) {
            const QMutexLocker lock(&log->m_mutex);
            log->m_lines.append(message);
            if (log->m_previous)
                log->m_previous(type, context, message);
        }
    }
    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};
