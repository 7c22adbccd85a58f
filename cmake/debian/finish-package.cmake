# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack after it made the package, which it makes without library dependencies and
# uncompressed (CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF, CPACK_DEBIAN_COMPRESSION_TYPE none): the
# package is unpacked, given the dependencies dpkg-shlibdeps finds for its binaries, and built
# again by dpkg-deb, which compresses its files.
# - The binaries are the package's stripped files that `file` calls dynamically linked ELF, found
#   by one `file` over all of them, and dpkg-shlibdeps reads them as cpack would have, with the
#   same options (the folders of CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS,
#   --ignore-missing-info); its list goes after the Depends cpack wrote, as cpack puts it.
#   cpack's own way ran `file` once per packaged file, each through a `cmake -E env`: a second
#   of the package's making.
# - CPack gives a package maintainer scripts that call ldconfig whenever a shared object lies in
#   a folder of /usr/lib, ours included, though the loader's cache never holds /usr/lib/corvelane/
#   (the program finds its libraries by its run-path). Scripts that do nothing else are taken
#   out (cpack adds them only where it looked at the files' types itself).
# - gzip's level 6 (its own default) rather than dpkg-deb's 9: a package 0.6 % larger made in
#   two fifths of the time. CORVELANE_PACKAGE_GZIP_LEVEL (`cpack -D`) gives another: the tests'
#   package, whose size nothing reads, is made at 1 (10 % larger, in a third of the time).
set(level 6)
if(DEFINED CORVELANE_PACKAGE_GZIP_LEVEL)
  if(NOT CORVELANE_PACKAGE_GZIP_LEVEL MATCHES "^[1-9]$")
    message(FATAL_ERROR "CORVELANE_PACKAGE_GZIP_LEVEL is gzip's level, 1 to 9, not '${CORVELANE_PACKAGE_GZIP_LEVEL}'")
  endif()
  set(level "${CORVELANE_PACKAGE_GZIP_LEVEL}")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "[.]deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

  file(GLOB_RECURSE paths LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/*")
  list(FILTER paths EXCLUDE REGEX "^DEBIAN/")
  list(TRANSFORM paths PREPEND "./")
  set(binaries "")
  if(paths)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C file --no-pad --separator "\t" -- ${paths}
                    WORKING_DIRECTORY "${tree}" OUTPUT_VARIABLE types COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE ";" "\\;" types "${types}")
    string(REPLACE "\n" ";" types "${types}")
    foreach(line IN LISTS types)
      if(line MATCHES "^([^\t]+)\t.*ELF.*dynamically linked")
        list(APPEND binaries "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  if(binaries)
    # dpkg-shlibdeps reads a control file of a source package; an empty one, as cpack gives it.
    file(WRITE "${tree}/debian/control" "")
    set(private "")
    foreach(dir IN LISTS CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS)
      list(APPEND private "-l${dir}")
    endforeach()
    execute_process(COMMAND dpkg-shlibdeps ${private} --ignore-missing-info -O ${binaries}
                    WORKING_DIRECTORY "${tree}" OUTPUT_VARIABLE found ERROR_VARIABLE warnings
                    RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REMOVE_RECURSE "${tree}/debian")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-shlibdeps failed on ${binaries}:\n${warnings}")
    endif()
    string(REGEX REPLACE "^.*Depends=" "" found "${found}")
    if(found)
      file(READ "${tree}/DEBIAN/control" control)
      if(control MATCHES "(^|\n)Depends: [^\n]*")
        string(REGEX REPLACE "(^|\n)(Depends: [^\n]*)" "\\1\\2, ${found}" control "${control}")
      else()
        string(REGEX REPLACE "(^|\n)(Description: )" "\\1Depends: ${found}\n\\2" control "${control}")
      endif()
      file(WRITE "${tree}/DEBIAN/control" "${control}")
    endif()
  endif()

  foreach(name postinst postrm)
    set(script "${tree}/DEBIAN/${name}")
    if(EXISTS "${script}")
      file(STRINGS "${script}" lines)
      list(FILTER lines EXCLUDE REGEX "^(#.*|[ \t]*|set -e|[ \t]*ldconfig|if .*(configure|remove).*then|fi)$")
      if(lines STREQUAL "")
        file(REMOVE "${script}")
      endif()
    endif()
  endforeach()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip "-z${level}" -b "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
