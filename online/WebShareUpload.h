#pragma once
// Publishing one 3D view as a web share: the view's HTML viewer page is written into a
// temporary folder, its scene document cut out and posted with the share title and the
// optional PIN, and a three-stage progress dialog runs until the service answers; the link
// then goes to the clipboard. The window supplies the page and the names.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>

class QWidget;

// The largest upload body the service takes.
constexpr qint64 kWebShareBodyLimit = 104857600;

struct WebShareTimeouts {
    int transferMs = 60000;   // no bytes moving
    int overallMs = 300000;   // upload and wait together, from the send
    int serverMs = 60000;     // wait after the last byte
    int refreshMs = 250;      // progress text
};

using WebSharePageExport =
    std::function<bool(const QString &path, QString *error, const std::function<void(int, const QString &)> &progress)>;

struct WebShareUploadJob {
    QString title;       // the share title, at most 300 code units
    QString viewLabel;   // the tab as the progress text names it
    QString pin;         // "" or four digits
    // Writes the view's page; fails with its message.
    WebSharePageExport exportPage;
};

// "project - view": the project file's complete base name (else "Untitled Project") and
// the tab's trimmed text (else, or when the tab is not shown as a tab, "3D View"), cut to
// 300 code units.
QString webShareTitle(const QString &projectFilePath, const QString &tabText, bool tabShown);
// "%1 min %2 s" of whole seconds; negative counts as 0.
QString formatShareDuration(qint64 ms);
// "%1 MB" with two decimals.
QString formatShareMegabytes(qint64 bytes);
// The JSON object in the page's scene element; false when the element, its end or the
// object is missing.
bool webShareSceneFromPage(const QByteArray &page, QJsonObject *scene);
// "%1 objects · %2 textures · %3 dimensions".
QString webShareSceneSummary(const QJsonObject &scene);
// The compact upload body: the scene titled, with the PIN or pinRequired false.
QByteArray webShareUploadBody(QJsonObject scene, const QString &title, const QString &pin);

// What the upload stages show, in milliseconds of the command's clock.
struct WebShareUploadProgress {
    qint64 uploadStartedAt = -1;
    qint64 uploadFinishedAt = -1;
    qint64 bytesSent = 0;
    qint64 bytesTotal = 0;
    QString connectionStatus;
    QString viewLabel;
    QString sceneSummary;
};
// The text of stage 2 or 3 at `now`; serverRemainingMs negative when the server timer is
// not running. percent gets the bar's value.
QString webShareUploadText(const WebShareUploadProgress &progress, qint64 now, int serverRemainingMs, int *percent);

// Steps from the progress dialog to the result; every message box has `window` as parent.
void runWebShareUpload(QWidget *window, const WebShareUploadJob &job, const WebShareTimeouts &timeouts = {});
