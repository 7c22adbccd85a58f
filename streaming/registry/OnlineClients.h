// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The clients of the online services that are not streaming catalogues: the radio and
// podcast directory and Last.fm, both made by the registry.

#include "streaming/lastfm/LastfmClient.h"
#include "streaming/radio/RadioDirectoryClient.h"
