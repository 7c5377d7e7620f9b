#pragma once
// A tutorial capture scenario as read from its JSON file, before anything runs. Reading opens
// the file and nothing else: the run makes the folders, and checks each step only when it comes
// to it, so the steps before a broken one still leave their screenshots and recordings.
#include <QJsonArray>
#include <QJsonObject>
#include <QSize>
#include <QString>

// Key readers: a missing key or one of another JSON type gives the fallback; an integer must
// be a whole number that fits 32 bits.
QString scenarioString(const QJsonObject &object, const QString &key, const QString &fallback = QString());
int scenarioInt(const QJsonObject &object, const QString &key, int fallback);
double scenarioDouble(const QJsonObject &object, const QString &key, double fallback);
bool scenarioBool(const QJsonObject &object, const QString &key, bool fallback);

// A relative path inside folder, an absolute one unchanged; a name that starts with ':' is
// relative (no resource).
QString resolveTutorialScenarioPath(const QString &folder, const QString &path);

constexpr int kTutorialDefaultSettlePasses = 14;
constexpr int kTutorialDefaultSettleMs = 40;

struct TutorialScenario {
    QString folder;       // absolute: the scenario file's folder, where relative paths start
    QString outputFolder; // absolute; not made yet
    int settlePasses = kTutorialDefaultSettlePasses;
    int settleMs = kTutorialDefaultSettleMs;
    QString captionTimelineFile; // trimmed, empty = none
    bool waitForCaptionHold = false;
    double optionPanelFontPointDelta = 0.0;
    QSize windowSize{1500, 820}; // as asked, before it is fitted to the screen
    bool maximized = false;      // the largest window instead of windowSize
    bool autoCreateGuideTab = true;
    bool drawCursor = false;
    // Empty when missing or not an array: the run refuses that once its window is shown. Its
    // members are checked as they run.
    QJsonArray steps;
};

// The scenario in bytes, with relative paths inside folder (absolute). False, with the message
// for the user in *error, for text that is no JSON object or a missing outputDirectory.
bool parseTutorialScenario(const QByteArray &bytes, const QString &folder, TutorialScenario *scenario,
                           QString *error);
// The scenario file at path, read as above; also false when it cannot be opened.
bool readTutorialScenarioFile(const QString &path, TutorialScenario *scenario, QString *error);
