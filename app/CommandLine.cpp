// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include "foundation/strings/AppDetails.h"

#include <string_view>

namespace Corvelane::App {

// Turns the argument list into a CommandLine value and supplies the help text. Nothing here prints
// or ends the program: the caller acts on the returned action and output. The option names appear
// both in this text and in the parser's comparisons, so a new option has to be added in both
// places.
std::string usageText()
{
    return "Usage: corvelane-forge [OPTION]... [--] [FILE]...\n"
           "Plays music files and keeps the music library. The FILEs are added to the play queue\n"
           "(to the running copy's, when one runs) and played from the first when nothing plays.\n"
           "\n"
           "Options:\n"
           "  --headless   run without windows, even where an X display answers\n"
           "  -h, --help   print this text and end\n"
           "  --version    print the version and end\n"
           "  --           what follows is a file name, even when it starts with \"-\"\n"
           "\n"
           "Environment:\n"
           "  CORVELANE_REMOTE_ADDRESS  the one address the remote API listens on (127.0.0.1:\n"
           "                            this machine only, and no announcement on the network)\n"
           "  CORVELANE_APPEARANCE      \"dark\" or \"light\": the window's colours, whatever the\n"
           "                            desktop's colour scheme\n"
           "  DISPLAY                   the X display the window opens on (none: headless)\n"
           "  XDG_DATA_HOME             where the library and the log are kept (default\n"
           "                            ~/.local/share, in Corvelane/)\n"
           "  XDG_CONFIG_HOME           where the changed settings are kept (default ~/.config,\n"
           "                            in corvelane/defaults.json)\n";
}

// Reads the whole line even after --help or --version, and decides about those only at the end. An
// unknown option returns at once, so it wins over them: "--help --bogus" reports --bogus.
CommandLine parseCommandLine(int argc, char** argv)
{
    CommandLine line;
    bool optionsEnded = false;
    // --help and --version answer alone: what else the line holds would be left undone, so a
    // line with more is a misuse, as an unknown option anywhere is.
    std::string_view answer;
    std::string_view other;
    for (int i = 1; i < argc; ++i) {
        // Dropping empty arguments here keeps front() below valid and lets an empty answer or
        // other mean "none seen".
        if (!argv[i] || !*argv[i]) continue;
        const std::string_view argument = argv[i];
        // After "--" everything is a file, so "a.flac -- -b.flac" gives the files "a.flac" and
        // "-b.flac".
        if (optionsEnded || argument == "-" || argument.front() != '-') {
            line.files.emplace_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--headless") {
            line.headless = true;
        } else if ((argument == "--help" || argument == "-h" || argument == "--version") && answer.empty()) {
            answer = argument;
            // Skips the line that fills other, so the first --help or --version does not count
            // against itself. A repeated one falls through and does count.
            continue;
        } else if (argument != "--help" && argument != "-h" && argument != "--version") {
            line.action = CommandLine::Action::Refuse;
            line.output = "corvelane-forge: unknown option " + std::string(argument) +
                          " (--help lists the options; -- goes before a file name starting with -)\n";
            return line;
        }
        // Keeps the first companion argument for the message: "--headless --help" is refused with
        // "--help is given alone, not with --headless". A bare "--" counts too.
        if (other.empty()) other = argument;
    }
    if (answer.empty()) return line;
    if (!other.empty()) {
        line.action = CommandLine::Action::Refuse;
        line.output = "corvelane-forge: " + std::string(answer) + " is given alone, not with " + std::string(other) +
                      " (--help lists the options)\n";
        line.files.clear();
        line.headless = false;
        return line;
    }
    if (answer == "--version") {
        line.action = CommandLine::Action::Version;
        line.output = "corvelane-forge " + Util::appVersionText() + "\n";
    } else {
        line.action = CommandLine::Action::Help;
        line.output = usageText();
    }
    return line;
}

}  // namespace Corvelane::App
