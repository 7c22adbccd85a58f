#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the program's manual page from its --help text, so that the two never disagree: the
# usage line becomes the synopsis, the first paragraph the description, and the "Options:" and
# "Environment:" lists their sections (a line indented past the name continues the entry).
# Usage: help-to-man.sh PROGRAM OUTPUT
set -euo pipefail
program="$1"
output="$2"
help="$("$program" --help)"
version="$("$program" --version | awk '{ print $2 }')"
[ -n "$help" ] && [ -n "$version" ] || { echo "$program gave no --help or --version text" >&2; exit 1; }

awk -v version="$version" '
  # roff: a backslash doubled, every minus sign a minus, a leading dot or quote kept as text.
  function roff(text) {
    gsub(/\\/, "\\\\", text)
    gsub(/-/, "\\-", text)
    sub(/^[.\047]/, "\\\\\\&&", text)
    return text
  }
  function entry(line,   name, rest) {
    # "  NAME   TEXT": the name ends where two blanks begin.
    sub(/^ +/, "", line)
    name = line; sub(/  .*/, "", name)
    rest = line; sub(/^[^ ]*( [^ ]+)*  +/, "", rest)
    if (rest == line) rest = ""
    printf ".TP\n.B %s\n%s\n", roff(name), roff(rest)
  }
  BEGIN {
    printf ".TH CORVELANE\\-FORGE 1 \"\" \"corvelane-forge %s\" \"User Commands\"\n", version
    print ".SH NAME"
    print "corvelane\\-forge \\- high\\-resolution music player and music library manager"
  }
  NR == 1 { sub(/^Usage: /, ""); print ".SH SYNOPSIS"; print roff($0); section = "description"; print ".SH DESCRIPTION"; next }
  /^Options:$/ { section = "list"; print ".SH OPTIONS"; next }
  /^Environment:$/ { section = "list"; print ".SH ENVIRONMENT"; next }
  /^$/ { if (section == "description") print ".PP"; next }
  section == "description" { print roff($0); next }
  section == "list" && /^  [^ ]/ { entry($0); next }
  section == "list" && /^   +/ { line = $0; sub(/^ +/, "", line); print roff(line); next }
  END {
    print ".SH EXIT STATUS"
    print ".TP"
    print ".B 0"
    print "the program ended as asked (a quit, Ctrl\\-C, SIGINT or SIGTERM, or Quit chosen where a question about the"
    print "library also offered a new one),"
    print "printed its \\-\\-help or \\-\\-version text, or handed its files to the copy already running"
    print ".TP"
    print ".B 1"
    print "the program ended without doing all it was there for; the dialog, the terminal or the log says what:"
    print "what was open at the end (the play queue, an edit, the settings) could not all be saved;"
    print "the library could not be opened (in use by another copy, on a read\\-only disk, without permission,"
    print "damaged, not a library, made by a newer version, or a full disk);"
    print "its services did not start; a restart it was asked for could not be made;"
    print "or the \\-\\-help or \\-\\-version text could not be written"
    print ".TP"
    print ".B 2"
    print "an unknown or misused option on the command line: nothing was started"
    print ".SH FILES"
    print ".TP"
    print ".I ~/.local/share/Corvelane/"
    print "the library (CorvelaneDatabase.sqlite) and the log (corvelane_forge.log)"
    print ".TP"
    print ".I ~/.config/corvelane/defaults.json"
    print "the settings that were changed"
    print ".SH REPORTING BUGS"
    print "Write to support@corvelane.com with what you did, what you expected and the log"
    print "(\\fI~/.local/share/Corvelane/corvelane_forge.log\\fR)."
    print ".SH SEE ALSO"
    print ".ad l"
    print "The README says what the program does, its first start, where it keeps its files and how to report"
    print "a problem:"
    print ".I \\%/usr/share/doc/corvelane\\-forge/README.md.gz"
    print "in the Debian package, or below the prefix of another install."
    print ".ad b"
    print ".PP"
    print ".BR playerctl (1),"
    print ".BR aplay (1),"
    print ".BR sqlite3 (1)"
  }' <<<"$help" >"$output.tmp"
mv "$output.tmp" "$output"
