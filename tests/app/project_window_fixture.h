#pragma once
// A main window whose project questions and file choosers are answered through its seams,
// so that project and package tests run without a modal box; what was asked is kept.
#include "app/MainWindow.h"

#include <QMessageBox>
#include <QStringList>

#include <functional>
#include <memory>

namespace project_test {

struct Answers {
    QList<MainWindow::ProjectQuestion> asked;
    QList<QMessageBox::StandardButton> replies;
    QString openPath;
    QString savePath;      // Save As dialog of the project
    int saveDialogs = 0;
    QString packagePath;   // save dialog of the ZIP exports
    QString importFolder;  // folder dialog of the import
    QStringList packageDialogs;  // title|folder|filter|proposed name
    int importFolderDialogs = 0;
    QStringList infos;
    std::function<void()> onInfo;

    QStringList titles() const
    {
        QStringList result;
        for (const MainWindow::ProjectQuestion &question : asked)
            result << question.title;
        return result;
    }
    QStringList warnings() const
    {
        QStringList result;
        for (const MainWindow::ProjectQuestion &question : asked) {
            if (question.buttons == QMessageBox::Ok)
                result << question.title + QLatin1Char('|') + question.text;
        }
        return result;
    }
    QStringList questions() const
    {
        QStringList result;
        for (const MainWindow::ProjectQuestion &question : asked) {
            if (question.buttons != QMessageBox::Ok)
                result << question.title + QLatin1Char('|') + question.text;
        }
        return result;
    }
};

// The start-up step is settled at once, so that its snapshot cannot come after a test's edits.
inline std::unique_ptr<MainWindow> makeWindow(Answers &answers, bool withStartupSample = false)
{
    auto window = std::make_unique<MainWindow>();
    window->setProperty("skipStartupSample", !withStartupSample);
    window->askProjectQuestion = [&answers](const MainWindow::ProjectQuestion &question) {
        answers.asked.append(question);
        if (question.buttons == QMessageBox::Ok)
            return QMessageBox::Ok;
        return answers.replies.isEmpty() ? QMessageBox::Cancel : answers.replies.takeFirst();
    };
    window->chooseOpenProjectFile = [&answers](const QString &, const QString &, const QString &) {
        return answers.openPath;
    };
    window->chooseSaveProjectFile = [&answers](const QString &, const QString &) {
        ++answers.saveDialogs;
        return answers.savePath;
    };
    window->chooseSavePackageFile = [&answers](const QString &title, const QString &folder, const QString &filter,
                                               const QString &proposed) {
        answers.packageDialogs << QStringList{title, folder, filter, proposed}.join(QLatin1Char('|'));
        return answers.packagePath;
    };
    window->chooseBundleImportFolder = [&answers](const QString &) {
        ++answers.importFolderDialogs;
        return answers.importFolder;
    };
    window->showProjectInfo = [&answers](const QString &title, const QString &text) {
        answers.infos << title + QLatin1Char('|') + text;
        if (answers.onInfo)
            answers.onInfo();
    };
    window->prepareStartupProject();
    return window;
}

} // namespace project_test
