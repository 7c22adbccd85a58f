#pragma once
// The track source record lives with the track record it carries, in the library; audio
// code keeps including it from here.

#include "library/tracks/TrackSourceInfo.h"
