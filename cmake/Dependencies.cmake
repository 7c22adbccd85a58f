# SPDX-License-Identifier: GPL-3.0-or-later
# Every outside library, found once. Only platform/ includes their headers
# (RapidJSON and the test libraries excepted: they are header-level tools).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(RapidJSON CONFIG REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(ALSA REQUIRED)
# The test and benchmark frameworks only where those are built: the program alone needs
# nothing of scripts/install-deps.sh's test list.
if(CORVELANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(CORVELANE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
# Header-only; the analysis library's JSON results.
find_package(nlohmann_json 3.11 REQUIRED)

pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(WAVPACK REQUIRED IMPORTED_TARGET wavpack)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
pkg_check_modules(CHROMAPRINT REQUIRED IMPORTED_TARGET libchromaprint)
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(BLKID REQUIRED IMPORTED_TARGET blkid)
pkg_check_modules(MOUNT REQUIRED IMPORTED_TARGET mount)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(UPNP REQUIRED IMPORTED_TARGET libupnp)
# FFTW3 is the FFT library's reference in the tests and benchmarks only.
if(CORVELANE_BUILD_TESTS OR CORVELANE_BUILD_BENCH)
  pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3 fftw3f)
endif()
# The loudness meter of the ReplayGain and dynamics tasks (platform/ebur128); the analysis
# library's loudness is also checked and timed against it.
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
# Beast and Asio are header-only; only platform/beast includes them.
find_package(Boost 1.74 REQUIRED)

# RapidJSON's config sets only a variable; give it a target.
if(NOT TARGET RapidJSON::RapidJSON)
  add_library(RapidJSON::RapidJSON INTERFACE IMPORTED)
  set_target_properties(RapidJSON::RapidJSON PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${RAPIDJSON_INCLUDE_DIRS}"
    INTERFACE_COMPILE_DEFINITIONS "RAPIDJSON_HAS_STDSTRING=1")
endif()
