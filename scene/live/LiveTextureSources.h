#pragma once
// What the live-video side offers the rest of the scene: the platform's availability of
// Spout and NDI (platform/spout, scene/live/NdiRuntime.h), the placeholder cards that a slot shows while
// its live source delivers nothing, and the normalisation of view output modes. The
// predicates on objects (hasSpoutSources ...) are members of D3D11SceneWidget.
#include "platform/spout/Spout.h"
#include "scene/core/D3D11SceneWidget.h"
#include "scene/live/NdiRuntime.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <vector>


// 1 (Spout) and 2 (NDI) stay, anything else becomes 0 (off).
int normalizeViewOutputMode(int mode);

// Some visible projector or camera, object texture or texture layer 2 shows a movie with
// a file path.
bool anyObjectUsesMovie(const std::vector<D3D11SceneWidget::GuideObject> &objects);

// A placeholder card: 320..1920 pixels wide with the requested aspect, at most 1920 high,
// framed and subtitled in the accent colour.
QImage renderLiveSourcePlaceholder(int width, int height, const QString &title, const QString &subtitle,
                                   const QColor &accent = QColor(220, 80, 80));
// The card size for a textured surface from its millimetre size, half extents or picture.
QSize placeholderImageSize(int widthMm, int heightMm, float halfWidth, float halfHeight, const QImage &current);

// What a movie slot's card says while it shows no picture of the movie: the file is being
// opened (its name), it is missing (its name), or it cannot be decoded.
enum class MovieCard : int { Loading, FileMissing, Unsupported };
QImage moviePlaceholderImage(int width, int height, MovieCard card = MovieCard::Unsupported,
                             const QString &path = QString());
// Before the decoder has said anything: FileMissing when no file is at the path, else Loading.
MovieCard movieCardBeforeDecoding(const QString &path);
QImage ndiPlaceholderImage(int width, int height);
QImage spoutPlaceholderImage(int width, int height);
QImage moviePlaceholderImageForSource(int widthMm, int heightMm, float halfWidth, float halfHeight,
                                      const QImage &current, MovieCard card = MovieCard::Unsupported,
                                      const QString &path = QString());
QImage ndiPlaceholderImageForSource(int widthMm, int heightMm, float halfWidth, float halfHeight,
                                    const QImage &current);
QImage spoutPlaceholderImageForSource(int widthMm, int heightMm, float halfWidth, float halfHeight,
                                      const QImage &current);
