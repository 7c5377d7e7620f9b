#pragma once

#include "guide/GuideSettings.h"

// A curve point in one call, for the mask and curve-editing tests.
inline CurveMaskPoint makePoint(QPointF anchor, QPointF in, QPointF out, bool broken = true,
                                bool linear = false)
{
    CurveMaskPoint p;
    p.anchor = anchor;
    p.inHandle = in;
    p.outHandle = out;
    p.handles_broken = broken;
    p.handles_linear = linear;
    return p;
}
