// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/exit_codes.h"

#include <string>

namespace cli {

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// at a JobResult added without an exit code.
ExitCode exitCodeFor(zor::JobResult r) {
    using zor::JobResult;
    switch (r) {
    case JobResult::Done: return ExitCode::Done;
    case JobResult::LinkNotOpened: return ExitCode::AdapterNotOpened;
    case JobResult::UnitSilent:
    case JobResult::UnitNoValidReply: return ExitCode::UnitNotAnswering;
    case JobResult::ItemNotRead:
    case JobResult::NoMemory: return ExitCode::CardUnreadable;
    case JobResult::FileNotWritten:
    case JobResult::FileNotRead: return ExitCode::FileError;
    case JobResult::ViewerNotReady:
    case JobResult::ViewerLost: return ExitCode::ViewerNotReached;
    case JobResult::NoSuchArea:
    case JobResult::NoSuchEntry: return ExitCode::NoSuchEntry;
    case JobResult::Stopped: return ExitCode::Interrupted;
    case JobResult::NoJobBody: return ExitCode::Usage;
    }
    // Reached when r holds a number outside the enum, possible because runJobAndWait casts a
    // stored number to JobResult.
    return ExitCode::Usage;
}

void printExitCodes(FILE* out) {
    // Two spaces and the nine-wide code field fill 11 columns; each word then brings its own
    // leading space, so text starts at offset 12 on every line.
    constexpr size_t INDENT = 12, WIDTH = 80;
    fprintf(out, "exit codes:\n");
    for (const ExitCodeMeaning& m : EXIT_CODE_MEANINGS) {
        fprintf(out, "  %-9s", m.codes);
        // The meaning word by word, on as many lines as it needs.
        std::string words = m.meaning;
        size_t column = INDENT - 1;
        for (size_t at = 0; at < words.size();) {
            size_t end = words.find(' ', at);
            if (end == std::string::npos) end = words.size();
            const std::string word = words.substr(at, end - at);
            // At column 75 a four-letter word still fits (75 + 1 + 4 = 80), while one of five
            // letters moves to the next line.
            if (column + 1 + word.size() > WIDTH) {
                fprintf(out, "\n%*s", static_cast<int>(INDENT - 1), "");
                column = INDENT - 1;
            }
            fprintf(out, " %s", word.c_str());
            column += 1 + word.size();
            at = end + 1;
        }
        fprintf(out, "\n");
    }
    fprintf(out, "\n");
}

}  // namespace cli
