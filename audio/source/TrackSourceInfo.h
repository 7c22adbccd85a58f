// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The track source record lives with the track record it carries, in the library; audio
// code keeps including it from here.

#include "library/tracks/TrackSourceInfo.h"
