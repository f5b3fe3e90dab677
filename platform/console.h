// SPDX-License-Identifier: GPL-3.0-or-later
// What the program's standard streams are connected to.
#pragma once
#include <string>
#include <vector>

namespace platform {

enum class Stream { Output, Error };

// True when the stream goes to a terminal (not a pipe or a file).
bool isTerminal(Stream s);
// The terminal's width in columns; 80 when it cannot be known.
int terminalColumns(Stream s);
// False for a terminal that knows no control sequences (TERM is "dumb" or
// empty): only carriage returns and blanks may redraw a line there.
bool terminalKnowsEscapes();

// The program's arguments after its name, as UTF-8. On Windows they are
// taken from the system's UTF-16 command line: main's argv holds them in the
// ANSI code page, where a name in another script is lost ('?'). Elsewhere
// argv as it is.
std::vector<std::string> commandArguments(int argc, char** argv);

}  // namespace platform
