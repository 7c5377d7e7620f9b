#pragma once
// A projector aimed square at a curved wall: the lens's ratio spans the chord of the arc one
// image covers, and the throw distance reaches the arc's middle. From inside the wall the
// chord lies nearer than the middle by the sagitta; from outside, the wall comes towards the
// projector, so the chord lies farther by it, and beyond the half angle atan(2 ratio) the
// image's edges would meet the wall behind its curve. Lengths in any one unit, angles in
// radians.

// The distance that gives an image of half angle `halfAngle` with `ratio`. From outside, an
// arc wider than that ratio can light gives the distance at which the images' edges graze
// the wall, where they are widest.
double arcThrowDistance(double radius, double halfAngle, double ratio, bool outside = false);
// The half angle an image from `distance` with `ratio` covers, at most pi: the distance grows
// with the angle up to where the chord stops widening, and past that the image takes the
// whole ring. From outside, farther than the grazing distance, the image takes all of the
// wall the projector sees.
double arcHalfAngleForThrow(double radius, double distance, double ratio, bool outside = false);
// From outside, the widest half angle a ratio lights with its images' edges on the wall.
double outsideWidestHalfAngle(double ratio);
// From outside, the ratio whose images' edges graze the wall from `distance`: the widest
// image that distance can give.
double outsideGrazingRatio(double radius, double distance);
