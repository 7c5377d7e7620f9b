#pragma once

#include <QColor>
#include <QString>

class QRandomGenerator64;
struct GuideSettings;

// A palette never holds more colours than this; cells beyond it are painted
// with the built-in colours, so a hostile grid size cannot exhaust memory.
inline constexpr int kMaxPaletteColors = 4 * 1024 * 1024;

QColor interpolateColor(const QColor &a, const QColor &b, double t);
QColor randomColorNearHue(QRandomGenerator64 &random, int hue);
QColor guideCellColor(int column, int row, int columns, int rows, const GuideSettings &settings);
QColor guideGridLineColor(const GuideSettings &settings);
QString guideCellLabel(int row, int column, const GuideSettings &settings);
QString cellNameLabel(int row, int column, bool english);
QString englishCellLetters(int index);
QString koreanRowName(int index);
