/*
 * Reduces any language code to one of two supported ones and loads the matching translation.
 * Storing, naming and installing all pass through normalizedUiLanguage, so they agree on what a
 * code means.
 */
#include "app/UiLanguage.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

QString currentUiLanguage()
{
    return QStringLiteral("en");
}

QString normalizedUiLanguage(const QString &code)
{
    QString normalized = code.trimmed().toLower();
    normalized.replace(QLatin1Char('-'), QLatin1Char('_'));
    // "ko-KR" becomes "ko_kr" and then "ko"; "de" or an empty code becomes "en".
    return normalized.startsWith(QLatin1String("ko")) ? QStringLiteral("ko") : QStringLiteral("en");
}

void storeUiLanguage(const QString &code)
{
    QSettings().setValue(QStringLiteral("ui/language"), normalizedUiLanguage(code));
}

QStringList supportedUiLanguages()
{
    return {QStringLiteral("en"), QStringLiteral("ko")};
}

QString uiLanguageDisplayName(const QString &code)
{
    return normalizedUiLanguage(code) == QLatin1String("ko") ? QStringLiteral("한국어") : QStringLiteral("English");
}

// The application doesn't take ownership of the translator, so the caller must keep it alive for
// as long as the translation is in use.
bool installUiTranslation(QApplication &application, QTranslator &translator, const QString &language,
                          QString *error)
{
    const QString code = normalizedUiLanguage(language);
    if (code == QLatin1String("en"))
        return true;
    const QString fileName = QStringLiteral("TarvolentGuide_%1.qm").arg(code);
    const QString resourcePath = QStringLiteral(":/i18n/") + fileName;
    // The executable's folder is read-only in a system install, so files the user adds
    // live in the per-user data folder.
    QStringList candidates{resourcePath,
                           QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations/") + fileName)};
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // With an empty folder the path would be resolved against the working directory, so that
    // candidate is left out.
    if (!dataFolder.isEmpty())
        candidates.append(QDir(dataFolder).filePath(QStringLiteral("translations/") + fileName));
    // The first file that loads wins, so the embedded one takes precedence over a copy on disk.
    for (const QString &path : candidates) {
        if (translator.load(path)) {
            application.installTranslator(&translator);
            return true;
        }
    }
    if (error)
        *error = QStringLiteral("Could not load UI translation: %1").arg(resourcePath);
    return false;
}
