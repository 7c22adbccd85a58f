// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Precompiled into every module's objects: the standard headers most of their files include
// (directly or through the shared project headers), parsed once per module instead of once per
// file. Only standard headers: a project header here would rebuild a module whenever it
// changed, and outside libraries stay confined to the files that use them. Each file still
// includes what it uses itself.

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>
