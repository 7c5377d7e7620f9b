#pragma once
// Names of the senders that publish projector and camera views.
#include "scene/core/D3D11SceneWidget.h"

#include <QString>

#include <vector>

// The output name, else "TarvolentGuide <object name> View".
QString viewOutputSenderName(const D3D11SceneWidget::GuideObject &object);
// The name, or "<name> 2", "<name> 3" ... when taken; appended to used.
QString makeUniqueSenderName(std::vector<QString> &used, const QString &name);

// A side of the view-output target never exceeds this.
constexpr int kMaxViewOutputSide = 16384;
