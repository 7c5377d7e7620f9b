#pragma once
// A projector aimed square at a curved wall from its inside, as round a ring: the lens's
// ratio spans the chord of the arc one image covers, and the throw distance reaches the
// arc's middle, which lies farther than the chord by the sagitta. Lengths in any one unit,
// angles in radians.

// The distance that gives an image of half angle `halfAngle` with `ratio`.
double arcThrowDistance(double radius, double halfAngle, double ratio);
// The half angle an image from `distance` with `ratio` covers, at most pi: the distance grows
// with the angle up to where the chord stops widening, and past that the image takes the
// whole ring.
double arcHalfAngleForThrow(double radius, double distance, double ratio);
