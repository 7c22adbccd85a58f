# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack after it made the package. CPack gives a package maintainer scripts that call
# ldconfig whenever a shared object lies in a folder of /usr/lib, ours included, though the
# loader's cache never holds /usr/lib/corvelane/ (the program finds its libraries by its
# run-path). Scripts that do nothing else are taken out, and the package is built from its own
# tree and control files by dpkg-deb, which compresses its files: cpack hands them over
# uncompressed (CPACK_DEBIAN_COMPRESSION_TYPE none), as compressing them there was work this
# step undid. gzip's level 6 (its own default) rather than dpkg-deb's 9: a package 0.6 % larger
# made in two fifths of the time.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "[.]deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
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
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -z6 -b "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
