#pragma once

#include "guide/GuideSettings.h"
#include "project/CanvasSettings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// One tab of a project's saved tab order. `index` counts the tabs of the same
// kind in tab order; `settings` holds a lidar tab's whole JSON.
struct ProjectTabEntry {
    QString kind;  // "guide", "canvas", "3dView" or "lidar"
    int index = -1;
    QJsonObject settings;
};

bool isValidProjectTabEntry(const ProjectTabEntry &entry);
QJsonObject projectTabEntryToJson(const ProjectTabEntry &entry);
ProjectTabEntry projectTabEntryFromJson(const QJsonObject &object);

// 3D views are carried as the JSON they were read with; the window reads them into
// their records (this folder does not know the 3D view record).
struct Stored3DView {
    QJsonObject json;
    bool valid = false;  // set on every view read from a file
};

inline constexpr int kProjectBuildNumber = 2650;

// Everything one project file holds.
struct ProjectDocument {
    QList<GuideSettings> guides;
    int activeGuide = 0;  // position of a guide among the guides
    Stored3DView legacy3DView;  // "three_d_view" of older files
    QList<CanvasTabSettings> canvasTabs;
    QList<Stored3DView> views;
    QList<ProjectTabEntry> entries;
    int currentTab = -1;  // ordinal among the project's tabs, -1 for none
    int buildNumber = 0;  // filled by the reader only
    // Written by the backup timer, never by a save: what the backup pruning may remove.
    bool automaticBackup = false;
};

// The document text: indented JSON with sorted keys and the lowest format
// version that carries the content. Equal inputs give identical bytes.
QByteArray buildProjectJson(const QList<GuideSettings> &guides, int activeGuide,
                            const Stored3DView *legacy3DView = nullptr,
                            const QList<CanvasTabSettings> *canvasTabs = nullptr,
                            const QList<Stored3DView> *views = nullptr,
                            const QList<ProjectTabEntry> *entries = nullptr, int currentTab = -1);

// Builds, wraps and writes the file atomically: on failure the previous file is
// left as it was and `error` (when given) receives the reason.
bool writeProjectFile(const QList<GuideSettings> &guides, int activeGuide, const QString &path, QString *error,
                      const Stored3DView *legacy3DView = nullptr,
                      const QList<CanvasTabSettings> *canvasTabs = nullptr,
                      const QList<Stored3DView> *views = nullptr,
                      const QList<ProjectTabEntry> *entries = nullptr, int currentTab = -1);

// Reads a container or plain-JSON project file. Null optional outputs are left
// alone. On failure the outputs may already be replaced; callers discard them.
bool readProjectFile(QList<GuideSettings> *guides, int *activeGuide, const QString &path, QString *error,
                     Stored3DView *legacy3DView = nullptr, QList<CanvasTabSettings> *canvasTabs = nullptr,
                     QList<Stored3DView> *views = nullptr, QList<ProjectTabEntry> *entries = nullptr,
                     int *currentTab = nullptr, int *buildNumber = nullptr);

// The same reader over file bytes already in memory (container or plain JSON).
bool readProjectData(const QByteArray &data, QList<GuideSettings> *guides, int *activeGuide, QString *error,
                     Stored3DView *legacy3DView = nullptr, QList<CanvasTabSettings> *canvasTabs = nullptr,
                     QList<Stored3DView> *views = nullptr, QList<ProjectTabEntry> *entries = nullptr,
                     int *currentTab = nullptr, int *buildNumber = nullptr);

// Record forms of the three above. The writers pass the legacy view, canvas
// tabs, views and entries only when they are valid or not empty.
QByteArray buildProjectJson(const ProjectDocument &document);
bool writeProjectFile(const ProjectDocument &document, const QString &path, QString *error);
bool readProjectFile(const QString &path, ProjectDocument *document, QString *error);

// Whether the file is one the backup timer wrote and nobody saved over since; reads only
// the beginning of the file.
bool isAutomaticProjectBackup(const QString &path);
