#pragma once

#include <QStringList>
#include <QtGlobal>

// Records the warnings (and worse) that Qt reports while it lives, and hands every message
// on to the handler that was installed before, so the test log still shows them.
class MessageLog
{
public:
    MessageLog()
    {
        warnings().clear();
        previous() = qInstallMessageHandler(&MessageLog::record);
    }
    ~MessageLog() { qInstallMessageHandler(previous()); }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    static QStringList &warnings()
    {
        static QStringList all;
        return all;
    }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            warnings() << message;
        if (previous())
            previous()(type, context, message);
    }
};
