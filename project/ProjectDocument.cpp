/*
 * Turns a project's guides, canvas tabs, 3D views and tab order into JSON text and back, and moves
 * that text to and from disk. Both public builders end in buildDocumentJson, and the writers hand
 * the text to writeProjectText, which wraps it into the container and saves it. Reading goes the
 * other way: readProjectFile loads the bytes, readProjectData unwraps and parses them, and the
 * record overload adds the backup mark. Keys are matched by name between the two directions, so
 * renaming one in the writer needs the same change in the reader.
 */
#include "project/ProjectDocument.h"

#include "guide/GuideJson.h"
#include "platform/threads/WorkerPools.h"
#include "project/IndentedJson.h"
#include "project/ProjectContainer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include <algorithm>

namespace {

void setDocumentError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Brings a guide position into range both when writing and when reading: with 3 guides, 5 becomes
// 2 and -1 becomes 0. The empty case has to return first, because std::clamp is undefined when its
// upper bound (-1 here) lies below the lower one.
int boundedGuideIndex(int index, qsizetype guideCount)
{
    if (guideCount <= 0)
        return 0;
    return std::clamp(index, 0, int(guideCount - 1));
}

} // namespace

// Checked on both sides: buildDocumentJson leaves out entries that fail it, and readProjectData
// drops them. A default-made entry fails, since its kind is empty and its index is -1.
bool isValidProjectTabEntry(const ProjectTabEntry &entry)
{
    return !entry.kind.trimmed().isEmpty() && entry.index >= 0;
}

QJsonObject projectTabEntryToJson(const ProjectTabEntry &entry)
{
    QJsonObject object;
    object.insert(QStringLiteral("kind"), entry.kind);
    object.insert(QStringLiteral("index"), entry.index);
    // An entry without settings gets no "settings" key; the reader then leaves the object empty,
    // so the round trip gives the same entry.
    if (!entry.settings.isEmpty())
        object.insert(QStringLiteral("settings"), entry.settings);
    return object;
}

// Does not report bad input itself. A missing or non-text kind stays empty and a missing index
// becomes -1, so the caller has to run isValidProjectTabEntry on the result. The kind is trimmed
// before the old name is compared, so " composite " also becomes "canvas".
ProjectTabEntry projectTabEntryFromJson(const QJsonObject &object)
{
    ProjectTabEntry entry;
    const QJsonValue kind = object.value(QStringLiteral("kind"));
    if (kind.isString())
        entry.kind = kind.toString().trimmed();
    // Older files called canvas tabs composite tabs.
    if (entry.kind == QLatin1String("composite"))
        entry.kind = QStringLiteral("canvas");
    entry.index = object.value(QStringLiteral("index")).toInt(-1);
    const QJsonValue settings = object.value(QStringLiteral("settings"));
    if (settings.isObject())
        entry.settings = settings.toObject();
    return entry;
}

namespace {

// Shared by buildDocumentJson, which writes the mark, and isAutomaticProjectBackup, which searches
// the text for it. With another key, backups already on disk would no longer be recognised.
const QString kAutomaticBackupKey = QStringLiteral("automatic_backup");

// The one place where the document tree is put together. For the optional parts a null pointer and
// an empty list mean the same: the key is left out and the version is not raised for it.
QByteArray buildDocumentJson(const QList<GuideSettings> &guides, int activeGuide, const Stored3DView *legacy3DView,
                             const QList<CanvasTabSettings> *canvasTabs, const QList<Stored3DView> *views,
                             const QList<ProjectTabEntry> *entries, int currentTab, bool automaticBackup)
{
    QJsonObject root;
    // Only the backup timer's files carry it; pruning removes no file without it.
    if (automaticBackup)
        root.insert(kAutomaticBackupKey, true);
    // The guides are most of the text: they are built and written on the free threads and
    // spliced in, the same bytes QJsonDocument writes for the whole tree. A save never waits
    // for pool threads that are busy with other work.
    root.insert(QStringLiteral("guides"), QJsonArray());
    QList<QByteArray> guideTexts(guides.size());
    // The list has its full size and the pointer is taken before the threads start. Each index
    // then writes its own slot, so no lock is needed and no thread can make the list detach or
    // reallocate.
    QByteArray *texts = guideTexts.data();
    forEachOnFreePoolThreads(int(guides.size()), [&guides, texts](int i) {
        appendIndentedJson(texts[i], guideSettingsToJson(guides.at(i)), 2);
    });

    int version = 2;
    root.insert(QStringLiteral("format"), QStringLiteral("TarvolentGuide"));
    root.insert(QStringLiteral("build_number"), kProjectBuildNumber);
    root.insert(QStringLiteral("active_guide"), boundedGuideIndex(activeGuide, guides.size()));

    // A valid legacy view wins over the first of `views`. That first view may itself be invalid,
    // so `valid` is tested again before it is written as "three_d_view".
    const Stored3DView *single = nullptr;
    if (legacy3DView && legacy3DView->valid)
        single = legacy3DView;
    else if (views && !views->isEmpty())
        single = &views->first();
    if (single && single->valid) {
        root.insert(QStringLiteral("three_d_view"), single->json);
        version = 3;
    }

    if (views && !views->isEmpty()) {
        QJsonArray viewArray;
        for (const Stored3DView &view : *views) {
            if (view.valid)
                viewArray.append(view.json);
        }
        if (!viewArray.isEmpty()) {
            root.insert(QStringLiteral("three_d_views"), viewArray);
            // A plain assignment cannot lower the version here, as it is at most 3 by now. The
            // later steps use std::max because the views may have raised it to 5 already, above
            // the 4 of the canvas tabs.
            version = 5;
        }
    }

    if (canvasTabs && !canvasTabs->isEmpty()) {
        QJsonArray canvasArray;
        for (const CanvasTabSettings &canvas : *canvasTabs)
            canvasArray.append(canvasTabSettingsToJson(canvas));
        root.insert(QStringLiteral("canvas_tabs"), canvasArray);
        version = std::max(version, 4);
    }

    if (entries && !entries->isEmpty()) {
        QJsonArray entryArray;
        for (const ProjectTabEntry &entry : *entries) {
            if (isValidProjectTabEntry(entry))
                entryArray.append(projectTabEntryToJson(entry));
        }
        // Tested on the filtered array, not on the input: a list with nothing but invalid entries
        // writes no "tabs" key and keeps the lower version.
        if (!entryArray.isEmpty()) {
            root.insert(QStringLiteral("tabs"), entryArray);
            version = std::max(version, 6);
        }
    }

    if (currentTab >= 0) {
        root.insert(QStringLiteral("current_tab"), currentTab);
        version = std::max(version, 7);
    }

    // Inserted last, when the content has settled the number: guides and one canvas tab give 4,
    // and a current tab of 0 raises that to 7. The late insert does not move the key in the text,
    // because QJsonObject keeps its keys sorted.
    root.insert(QStringLiteral("version"), version);
    return indentedJsonDocument(root, QStringLiteral("guides"), guideTexts);
}

bool writeProjectText(const QString &path, const QByteArray &text, QString *error)
{
    // The bytes go to a temporary file that replaces the old one only once it
    // is complete, so a failed or interrupted save leaves the previous file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setDocumentError(error, file.errorString());
        return false;
    }
    const QByteArray bytes = wrapProjectContainer(text);
    // write returns -1 on failure or a short count, and both are below the size asked for.
    // Returning without commit leaves the old file in place.
    if (file.write(bytes) < bytes.size()) {
        setDocumentError(error, file.errorString());
        file.cancelWriting();
        return false;
    }
    // Buffered data may reach the disk only here, so a full disk can still show up at this point;
    // success may not be reported before commit has returned true.
    if (!file.commit()) {
        setDocumentError(error, file.errorString());
        return false;
    }
    return true;
}

} // namespace

QByteArray buildProjectJson(const QList<GuideSettings> &guides, int activeGuide, const Stored3DView *legacy3DView,
                            const QList<CanvasTabSettings> *canvasTabs, const QList<Stored3DView> *views,
                            const QList<ProjectTabEntry> *entries, int currentTab)
{
    return buildDocumentJson(guides, activeGuide, legacy3DView, canvasTabs, views, entries, currentTab, false);
}

bool writeProjectFile(const QList<GuideSettings> &guides, int activeGuide, const QString &path, QString *error,
                      const Stored3DView *legacy3DView, const QList<CanvasTabSettings> *canvasTabs,
                      const QList<Stored3DView> *views, const QList<ProjectTabEntry> *entries, int currentTab)
{
    return writeProjectText(path, buildProjectJson(guides, activeGuide, legacy3DView, canvasTabs, views, entries,
                                                   currentTab),
                            error);
}

// Fills the outputs one after another while it walks the root object, and decides at the end
// whether the file held anything to open. That last check can fail after the outputs were
// replaced. Wrongly typed values are passed over or given a default instead of failing the read.
bool readProjectData(const QByteArray &data, QList<GuideSettings> *guides, int *activeGuide, QString *error,
                     Stored3DView *legacy3DView, QList<CanvasTabSettings> *canvasTabs, QList<Stored3DView> *views,
                     QList<ProjectTabEntry> *entries, int *currentTab, int *buildNumber)
{
    // Reset before the first step that can fail, so a failed read does not leave the number of an
    // earlier file behind.
    if (buildNumber)
        *buildNumber = 0;

    QByteArray text;
    if (!unwrapProjectContainer(data, &text, error))
        return false;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setDocumentError(error, QStringLiteral("JSON parse failed: %1").arg(parseError.errorString()));
        return false;
    }
    if (!document.isObject()) {
        setDocumentError(error, QStringLiteral("JSON root must be an object."));
        return false;
    }
    const QJsonObject root = document.object();

    if (buildNumber)
        *buildNumber = std::max(0, root.value(QStringLiteral("build_number")).toInt(0));

    QList<GuideSettings> readGuides;
    const QJsonValue guideValue = root.value(QStringLiteral("guides"));
    if (guideValue.isArray()) {
        const QJsonArray array = guideValue.toArray();
        readGuides.reserve(array.size());
        // Elements that are not objects are dropped and later ones move up: an object, a number
        // and an object give two guides.
        for (const QJsonValue &element : array) {
            if (element.isObject())
                readGuides.append(guideSettingsFromStoredJson(element.toObject()));
        }
    }
    // Counted before the list is moved out below, since both the bounding of the active guide and
    // the final check need the number.
    const qsizetype guideCount = readGuides.size();
    if (guides)
        *guides = std::move(readGuides);
    if (activeGuide)
        *activeGuide = boundedGuideIndex(root.value(QStringLiteral("active_guide")).toInt(0), guideCount);
    if (currentTab)
        *currentTab = root.value(QStringLiteral("current_tab")).toInt(-1);

    QList<Stored3DView> readViews;
    const QJsonValue viewValue = root.value(QStringLiteral("three_d_views"));
    if (viewValue.isArray()) {
        const QJsonArray array = viewValue.toArray();
        readViews.reserve(array.size());
        for (const QJsonValue &element : array) {
            if (element.isObject())
                readViews.append(Stored3DView{element.toObject(), true});
        }
    }
    // The single view is a fallback for files without a usable list. The writer stores the first
    // view under both keys, so reading both would give that view twice.
    if (readViews.isEmpty()) {
        const QJsonValue single = root.value(QStringLiteral("three_d_view"));
        if (single.isObject())
            readViews.append(Stored3DView{single.toObject(), true});
    }
    const bool hasViews = !readViews.isEmpty();
    if (legacy3DView)
        *legacy3DView = hasViews ? readViews.first() : Stored3DView();
    if (views)
        *views = std::move(readViews);

    QList<CanvasTabSettings> readCanvases;
    QJsonValue canvasValue = root.value(QStringLiteral("canvas_tabs"));
    // The older key is tried when "canvas_tabs" is not an array. An empty "canvas_tabs" array is
    // still an array, so it stands and the older key is not looked at.
    if (!canvasValue.isArray())
        canvasValue = root.value(QStringLiteral("composite_tabs"));
    if (canvasValue.isArray()) {
        const QJsonArray array = canvasValue.toArray();
        readCanvases.reserve(array.size());
        for (const QJsonValue &element : array) {
            if (element.isObject())
                readCanvases.append(canvasTabSettingsFromJson(element.toObject()));
        }
    }
    const bool hasCanvases = !readCanvases.isEmpty();
    if (canvasTabs)
        *canvasTabs = std::move(readCanvases);

    bool hasLidar = false;
    // Lidar tabs live in the entries alone, so they are counted only for a caller that asks for
    // entries. Without that argument a project holding nothing but lidar tabs ends in the error
    // below.
    if (entries) {
        entries->clear();
        const QJsonValue tabValue = root.value(QStringLiteral("tabs"));
        if (tabValue.isArray()) {
            const QJsonArray array = tabValue.toArray();
            entries->reserve(array.size());
            for (const QJsonValue &element : array) {
                if (!element.isObject())
                    continue;
                ProjectTabEntry entry = projectTabEntryFromJson(element.toObject());
                if (isValidProjectTabEntry(entry))
                    entries->append(std::move(entry));
            }
        }
        hasLidar = std::any_of(entries->cbegin(), entries->cend(), [](const ProjectTabEntry &entry) {
            return entry.kind.compare(QLatin1String("lidar"), Qt::CaseInsensitive) == 0;
        });
    }

    // Works on the flags and the count taken earlier, as the lists themselves may have been moved
    // to the caller. Tab entries of other kinds do not count, because they merely point at content
    // that would be missing.
    if (guideCount == 0 && !hasViews && !hasCanvases && !hasLidar) {
        setDocumentError(error, QStringLiteral("JSON contains no guide, canvas, or 3D view tabs."));
        return false;
    }
    return true;
}

bool readProjectFile(QList<GuideSettings> *guides, int *activeGuide, const QString &path, QString *error,
                     Stored3DView *legacy3DView, QList<CanvasTabSettings> *canvasTabs, QList<Stored3DView> *views,
                     QList<ProjectTabEntry> *entries, int *currentTab, int *buildNumber)
{
    if (buildNumber)
        *buildNumber = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setDocumentError(error, file.errorString());
        return false;
    }
    // A compressed project is far smaller than the text it unpacks to, so no
    // sound project file is larger than the text limit.
    if (file.size() > kMaxProjectJsonBytes) {
        setDocumentError(error, QStringLiteral("Project file is too large."));
        return false;
    }
    const QByteArray data = file.readAll();
    // readAll has no failure result and returns what it got, so a read that broke off halfway is
    // noticed only through the file's error state.
    if (file.error() != QFileDevice::NoError) {
        setDocumentError(error, file.errorString());
        return false;
    }
    return readProjectData(data, guides, activeGuide, error, legacy3DView, canvasTabs, views, entries, currentTab,
                           buildNumber);
}

// Unlike the overload with separate arguments, which passes false, this one carries
// automaticBackup into the text. A backup therefore has to be written through the record form to
// be recognised later.
QByteArray buildProjectJson(const ProjectDocument &document)
{
    return buildDocumentJson(document.guides, document.activeGuide,
                             document.legacy3DView.valid ? &document.legacy3DView : nullptr,
                             document.canvasTabs.isEmpty() ? nullptr : &document.canvasTabs,
                             document.views.isEmpty() ? nullptr : &document.views,
                             document.entries.isEmpty() ? nullptr : &document.entries, document.currentTab,
                             document.automaticBackup);
}

bool writeProjectFile(const ProjectDocument &document, const QString &path, QString *error)
{
    return writeProjectText(path, buildProjectJson(document), error);
}

bool readProjectFile(const QString &path, ProjectDocument *document, QString *error)
{
    // Read into a local record and moved out at the end, so the caller's document stays untouched
    // on failure. A null `document` turns the call into a check that the file can be read.
    ProjectDocument read;
    if (!readProjectFile(&read.guides, &read.activeGuide, path, error, &read.legacy3DView, &read.canvasTabs,
                         &read.views, &read.entries, &read.currentTab, &read.buildNumber))
        return false;
    // The mark is not among the outputs of readProjectData, so it is fetched from the path in a
    // second, short read.
    read.automaticBackup = isAutomaticProjectBackup(path);
    if (document)
        *document = std::move(read);
    return true;
}

bool isAutomaticProjectBackup(const QString &path)
{
    // Keys are written in sorted order, so the mark is the document's second line: the
    // first few hundred bytes of the text tell, without reading a whole project.
    constexpr qsizetype kHeadBytes = 4096, kTextBytes = 512;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = projectTextHead(file.read(kHeadBytes), kTextBytes);
    // The mark includes the line break and the four spaces of a top-level key. The same key nested
    // deeper has more indentation and does not match, and neither does JSON without this layout.
    static const QByteArray mark = QByteArrayLiteral("\n    \"") + kAutomaticBackupKey.toUtf8()
                                   + QByteArrayLiteral("\": true");
    return text.startsWith('{') && text.contains(mark);
}
