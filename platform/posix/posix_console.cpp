// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/console.h"

#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {
// Answers what the output streams and TERM tell about the terminal, and hands on the arguments
// without the program name.
int fdOf(Stream s) { return s == Stream::Output ? STDOUT_FILENO : STDERR_FILENO; }
}  // namespace

bool isTerminal(Stream s) { return ::isatty(fdOf(s)) == 1; }

int terminalColumns(Stream s) {
    struct winsize ws {};
    // A pipe or a file fails the ioctl and a terminal may report 0 columns; both get 80.
    if (::ioctl(fdOf(s), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

bool terminalKnowsEscapes() {
    const char* term = ::getenv("TERM");
    return term && *term && std::strcmp(term, "dumb") != 0;
}

std::vector<std::string> commandArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace platform
