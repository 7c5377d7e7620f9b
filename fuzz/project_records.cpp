// The records a project, a clipboard and the style-default file carry, each read by its own
// reader from any JSON object and written back. The first byte chooses the record; the rest
// is the JSON text. The style default goes through the file the program reads it from.
#include "fuzz/FuzzSupport.h"
#include "guide/GuideJson.h"
#include "guide/GuideSettings.h"
#include "guide/GuideStyleDefault.h"
#include "project/CanvasSettings.h"
#include "view3d/CalibrationSettingsJson.h"
#include "view3d/Guide3DObjectJson.h"
#include "view3d/Guide3DViewJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QTemporaryDir *configHome = nullptr;

void readStyleDefault(const QByteArray &text)
{
    const QString path = guideStyleDefaultFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(text);
    file.close();
    GuideSettings settings;
    QString error;
    if (settings.loadStyleDefault(&error))
        guideStyleToJson(settings);
}

}  // namespace

void fuzzSetUp()
{
    // The style-default file lives in the per-user folders: keep them in a folder of our own.
    configHome = new QTemporaryDir();
    qputenv("XDG_CONFIG_HOME", configHome->filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", configHome->filePath(QStringLiteral("data")).toUtf8());
    fuzzsupport::ensureGuiApplication();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int record = data[0] % 6;
    const QByteArray text = fuzzsupport::bytesOf(data + 1, size - 1);
    if (record == 5) {
        readStyleDefault(text);
        return 0;
    }
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    switch (record) {
    case 0:
        guideSettingsToJson(guideSettingsFromStoredJson(object));
        break;
    case 1:
        canvasTabSettingsToJson(canvasTabSettingsFromJson(object));
        break;
    case 2:
        guide3DViewSettingsToJson(guide3DViewSettingsFromJson(object));
        break;
    case 3:
        guide3DObjectSettingsToJson(guide3DObjectSettingsFromJson(object));
        break;
    case 4:
        guideProjectorCalibrationSettingsToJson(guideProjectorCalibrationSettingsFromJson(object));
        tarvolentViewMeshSettingsToJson(tarvolentViewMeshSettingsFromJson(object));
        break;
    }
    return 0;
}
