// Tutorial capture scenarios: the JSON text read into the checked scenario the runner starts
// from, then each step's action and caption read as the runner reads them before it picks the
// action. The folder is only joined to paths; nothing is opened or made.
#include "fuzz/FuzzSupport.h"
#include "tutorial/TutorialScenario.h"

#include <QJsonValue>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString folder = QStringLiteral("/scenarios/tour");
    TutorialScenario scenario;
    QString error;
    if (!parseTutorialScenario(fuzzsupport::bytesOf(data, size), folder, &scenario, &error)) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    // What the runner relies on without checking again.
    if (scenario.folder != folder || !scenario.outputFolder.startsWith(QLatin1Char('/')))
        std::abort();
    if (!scenario.captionTimelineFile.isEmpty())
        (void)resolveTutorialScenarioPath(scenario.folder, scenario.captionTimelineFile);
    for (qsizetype i = 0; i < scenario.steps.size(); ++i) {
        if (!scenario.steps.at(i).isObject())
            continue;
        const QJsonObject object = scenario.steps.at(i).toObject();
        (void)scenarioString(object, QStringLiteral("action")).trimmed();
        (void)scenarioString(object, QStringLiteral("caption")).trimmed();
        (void)scenarioInt(object, QStringLiteral("captionHoldMs"), 0);
    }
    return 0;
}
