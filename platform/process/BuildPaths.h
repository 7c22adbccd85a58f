// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The absolute paths of this checkout and its build. They are defined in the one small file CMake
// writes from cmake/BuildPaths.cpp.in, not in macros: an object whose preprocessed text holds a
// checkout's path misses the compiler cache in every other checkout, and the objects that need
// these paths are among the build's heaviest (the window's web and booklet units).

namespace Corvelane::Platform::BuildPaths {

const char* sourceDir();
const char* binaryDir();
// Where the program finds its resources when it runs from the build tree.
const char* resourcesBuildDir();
const char* program();
// The build tree's folders of the loadable modules.
const char* webModuleBuildDir();
const char* vipsModuleBuildDir();
const char* ffmpegModuleBuildDir();
const char* pdfModuleBuildDir();
// The installed modules' folder, relative to the program's folder.
const char* moduleDirFromProgram();

}  // namespace Corvelane::Platform::BuildPaths
