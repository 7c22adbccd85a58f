# SPDX-License-Identifier: GPL-3.0-or-later
# Included by the tests and by the benchmarks that share the tests' tools
# (tests/support/FixtureCache.cpp), whichever of them are built.
include_guard(GLOBAL)
# The files the tests' tools make (tests/support/FixtureCache.h) are kept for every build
# folder of this user, as the compiler cache keeps objects: a new checkout's tests then make
# none of the tones and encodings an earlier build's made, which was a seventh of the test
# run's CPU. Empty: the build folder's own, which a new build starts without.
set(fixture_cache_default "")
if(DEFINED ENV{XDG_CACHE_HOME} AND IS_ABSOLUTE "$ENV{XDG_CACHE_HOME}")
  set(fixture_cache_default "$ENV{XDG_CACHE_HOME}/corvelane-forge/test-fixtures")
elseif(DEFINED ENV{HOME} AND IS_ABSOLUTE "$ENV{HOME}")
  set(fixture_cache_default "$ENV{HOME}/.cache/corvelane-forge/test-fixtures")
endif()
set(CORVELANE_FIXTURE_CACHE "${fixture_cache_default}" CACHE PATH
  "Folder of the fixture files shared by this user's build folders (empty: each build folder's own)")
configure_file("${PROJECT_SOURCE_DIR}/tests/support/FixtureCacheFolder.h.in"
  "${CORVELANE_GENERATED_DIR}/FixtureCacheFolder.h" @ONLY)
