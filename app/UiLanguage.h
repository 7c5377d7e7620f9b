#pragma once
// Interface languages. The program always runs in English; the Korean translation is
// embedded and reached only through installUiTranslation with "ko".
#include <QString>
#include <QStringList>

class QApplication;
class QTranslator;

QString currentUiLanguage();
// "ko" for anything that starts with ko once trimmed and lower-cased, else "en".
QString normalizedUiLanguage(const QString &code);
void storeUiLanguage(const QString &code);
QStringList supportedUiLanguages();
QString uiLanguageDisplayName(const QString &code);

// "en" installs nothing. Other languages load "TarvolentGuide_<code>.qm" from the
// resources, else from a "translations" folder beside the executable or in the per-user
// application data folder.
bool installUiTranslation(QApplication &application, QTranslator &translator, const QString &language,
                          QString *error);
