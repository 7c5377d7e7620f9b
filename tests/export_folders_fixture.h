#pragma once
// The folders an export dialog may start in, made in a temporary folder: a home folder of
// the test's own (HOME points there while the fixture lives), its Pictures folder when asked
// for, a project folder and a folder used last.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

class ExportFoldersFixture {
public:
    explicit ExportFoldersFixture(bool withPictures)
    {
        const QString home = root.filePath(QStringLiteral("home"));
        folders = {{QStringLiteral("home"), home},
                   {QStringLiteral("Pictures"), home + QStringLiteral("/Pictures")},
                   {QStringLiteral("project"), root.filePath(QStringLiteral("show"))},
                   {QStringLiteral("last"), root.filePath(QStringLiteral("exports"))}};
        for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
            if (it.key() != QLatin1String("Pictures") || withPictures)
                ready = QDir().mkpath(it.value()) && ready;
        }
        qputenv("HOME", QFile::encodeName(home));
    }
    ~ExportFoldersFixture() { qputenv("HOME", oldHome); }
    ExportFoldersFixture(const ExportFoldersFixture &) = delete;
    ExportFoldersFixture &operator=(const ExportFoldersFixture &) = delete;

    QString folder(const QString &name) const { return folders.value(name); }

    QTemporaryDir root;
    QMap<QString, QString> folders;
    bool ready = true;

private:
    QByteArray oldHome = qgetenv("HOME");
};
