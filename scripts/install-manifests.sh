# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the checks that install or package a build: CMake writes its install manifest in
# the build folder at each install, and the README's install line copies it beside it
# (installed-files.txt). keep_manifests copies both of BUILD into KEPT; put_back_manifests
# puts them back as they were (removes those there was none of).
# Usage: keep_manifests BUILD KEPT; put_back_manifests BUILD KEPT
keep_manifests() {
  mkdir -p "$2"
  for name in install_manifest.txt installed-files.txt; do
    if [ -e "$1/$name" ]; then cp -p "$1/$name" "$2/$name"; fi
  done
}
put_back_manifests() {
  for name in install_manifest.txt installed-files.txt; do
    if [ -e "$2/$name" ]; then cp -p "$2/$name" "$1/$name"; else rm -f "$1/$name"; fi
  done
}
