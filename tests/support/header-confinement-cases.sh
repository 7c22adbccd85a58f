#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cases of scripts/check-headers.sh on small source trees made here, with the project's own
# cmake/heavy-headers.txt: the interface's headers (ui/) may include Qt, no other header may,
# and no header includes the other heavy headers, ui/ included. Usage: SOURCE_ROOT
set -uo pipefail
root="${1:?source root}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# A tree holding one header at PATH that includes NAME (and a .cpp file beside it that
# includes Qt, which is always allowed); WANT is 0 (accepted) or 1 (refused).
check() {
  local path="$1" name="$2" want="$3" tree="$work/tree$RANDOM$RANDOM"
  mkdir -p "$tree/cmake" "$tree/$(dirname "$path")"
  cp "$root/cmake/heavy-headers.txt" "$tree/cmake/"
  printf '#pragma once\n#include %s\n' "$name" >"$tree/$path"
  printf '#include <QtWidgets/QWidget>\n' >"$tree/${path%.h}.cpp"
  local output status
  output="$("$root/scripts/check-headers.sh" "$tree" 2>&1)"
  status=$?
  if [ "$status" != "$want" ]; then
    echo "FAILED: $path including $name: exit $status, expected $want"
    echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  elif [ "$want" = 1 ] && ! grep -qF "$path includes the heavy header" <<<"$output"; then
    echo "FAILED: $path including $name was refused without naming the header: $output"
    failures=$((failures + 1))
  else
    echo "ok: $path including $name (exit $status)"
  fi
}

check ui/kit/Widget.h '<QtWidgets/QWidget>' 0
check ui/main/Window.h '<QMainWindow>' 0
check ui/main/Paint.h '<qpainter.h>' 0
check ui/kit/Json.h '<rapidjson/document.h>' 1
check ui/kit/Boost.h '<boost/asio.hpp>' 1
check presenters/lists/Model.h '<QtCore/QObject>' 1
check controller/app/Window.h '<QWidget>' 1
check library/db/Image.h '<qimage.h>' 1
check artwork/Picture.h '<QtGui/QImage>' 1
# A folder that merely starts with the same letters is not the interface's.
check uikit/Widget.h '<QtWidgets/QWidget>' 1
check tests/ui/Helper.h '<QtWidgets/QWidget>' 1
check ui/kit/Plain.h '<string>' 0

if ((failures)); then
  echo "header-confinement-cases: $failures case(s) failed"
  exit 1
fi
echo "header-confinement-cases: every case as expected"
