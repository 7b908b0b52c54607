// The view files of a generated track: its "lighting" (the course's sun
// and ambient light, the default sky, the sun's lens flare, a light haze
// and the clip planes) and its "cameras" (trackside cameras along the
// course, each switched to while the riders head for the checkpoints of
// its stretch).
#pragma once

#include "tools/course.h"

#include <string>

std::string track_lighting_text(const course *c);
// Checkpoints lie every length / n feet from the finish line (station 0),
// n = floor((length - 37.5) / 75) + 1, as the timing generator places them.
std::string track_cameras_text(const course *c);
