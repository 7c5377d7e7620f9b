#pragma once
// Counts the warnings that start with a text while a scope lasts; other messages go on to
// the handler that was installed before.
#include <QString>
#include <QtGlobal>

#include <utility>

class WarningCounter {
public:
    explicit WarningCounter(QString prefix) : m_prefix(std::move(prefix))
    {
        counter() = this;
        m_previous = qInstallMessageHandler(&WarningCounter::handle);
    }
    ~WarningCounter()
    {
        qInstallMessageHandler(m_previous);
        counter() = nullptr;
    }
    int count() const { return m_count; }

private:
    static WarningCounter *&counter()
    {
        static WarningCounter *current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        WarningCounter *self = counter();
        if (self && type == QtWarningMsg && message.startsWith(self->m_prefix))
            ++self->m_count;
        else if (self && self->m_previous)
            self->m_previous(type, context, message);
    }
    QString m_prefix;
    int m_count = 0;
    QtMessageHandler m_previous = nullptr;
};
