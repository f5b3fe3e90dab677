// SPDX-License-Identifier: GPL-3.0-or-later
// What the program's standard streams are connected to.
#pragma once

namespace platform {

enum class Stream { Output, Error };

// True when the stream goes to a terminal (not a pipe or a file).
bool isTerminal(Stream s);
// The terminal's width in columns; 80 when it cannot be known.
int terminalColumns(Stream s);
// False for a terminal that knows no control sequences (TERM is "dumb" or
// empty): only carriage returns and blanks may redraw a line there.
bool terminalKnowsEscapes();

}  // namespace platform
