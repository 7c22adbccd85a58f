// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Precompiled into every test program: the test framework and the standard headers most tests
// use. Each test file still includes what it uses itself. GoogleMock stays out: no test uses it,
// and without it the precompiled header is a fifth smaller (97 MB instead of 124 MB), read back
// by every translation unit.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
