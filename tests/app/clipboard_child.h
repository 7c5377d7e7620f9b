#pragma once
// A second process of the same test program, started with one argument: it reads the
// clipboard that this process serves and prints what it found as its last line.
#include <QtTest>

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>

inline void expectChildPrints(const char *argument, const QByteArray &expected)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(argument)});
    QVERIFY(child.waitForStarted());
    // Our event loop must run: this process serves the clipboard to the child.
    QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 90000);
    QCOMPARE(child.exitCode(), 0);
    const QByteArray output = child.readAllStandardOutput().trimmed();
    QCOMPARE(output.split('\n').last(), expected);
}
