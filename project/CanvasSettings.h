#pragma once
// The stored form of a canvas tab: its page options, view and objects as plain records, and
// their JSON inside the project file. Objects name guides by guide index (position among the
// project's guide tabs) and images by file path; they carry no pictures.
#include "guide/GuideSettings.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

struct CanvasObjectSettings {
    QString objectType; // empty (guide image or image), "comment", "text_box", "*_mask"
    int guideIndex = -1;
    QString imageFilePath;
    QString name;
    double translateX = 0.0;
    double translateY = 0.0;
    double rotation = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double cropLeft = 0.0;
    double cropTop = 0.0;
    double cropRight = 1.0;
    double cropBottom = 1.0;
    double opacity = 1.0;
    bool visible = true;
    bool showWidthDimension = false;
    bool showHeightDimension = false;
    QString commentText;
    double commentLabelOffsetX = 0.72;
    double commentLabelOffsetY = -0.34;
    double commentCircleScale = 1.0;
    double commentFontScale = 1.0;
    QString textBoxText;
    double textBoxFontScale = 5.0;
    bool textBoxBold = false;
    bool textBoxShadow = false;
    int textBoxAlignment = 1;
    int textBoxVerticalAlignment = 1;
    QColor textBoxColor = QColor(255, 255, 255);
    QColor maskColor = QColor(0, 0, 0);
    bool maskInverse = false;
    double maskRound = 0.0;
    bool maskWireframe = false;
    int maskULines = 12;
    int maskVLines = 4;
    double maskWireframeThickness = 2.0;
    QList<CurveMaskPoint> maskCurvePoints;
    bool maskCurveClosed = true;
};

struct CanvasTabSettings {
    QString title;
    int selectedGuideIndex = -1;
    bool gridVisible = false;
    bool ratioVisible = false;
    bool boundsDimensionsVisible = true;
    bool boundsResolutionVisible = true;
    bool titleVisible = true;
    bool documentCustomTitleEnabled = false;
    bool documentTitleVisible = true;
    bool documentExportSkipped = false;
    QString documentCustomTitle;
    QColor documentTitleBackgroundColor = QColor(91, 91, 91);
    bool snap = false;
    QColor backgroundColor = QColor(45, 45, 45);
    int transformMode = 0; // the canvas tool; 0..4 are stored
    double viewZoom = 180.0;
    double viewPanX = 0.0;
    double viewPanY = 0.0;
    QList<CanvasObjectSettings> objects;
};

QJsonObject canvasObjectSettingsToJson(const CanvasObjectSettings &settings);
CanvasObjectSettings canvasObjectSettingsFromJson(const QJsonObject &object);
QJsonObject canvasTabSettingsToJson(const CanvasTabSettings &settings);
CanvasTabSettings canvasTabSettingsFromJson(const QJsonObject &object);

// The transform mode as stored: translate, rotate, scale, resize and crop keep their number,
// anything else (curve-point editing included) is stored and read as translate.
int storedCanvasTransformMode(int mode);

// One axis of a crop: both edges into 0..1, and the whole span back when less than 0.001
// would remain.
void normaliseCanvasCrop(double &low, double &high);
