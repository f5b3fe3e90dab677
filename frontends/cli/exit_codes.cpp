// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/cli/exit_codes.h"

#include "platform/interrupts.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace cli {

// Maps a job's result to the program's exit code and prints the table of codes for the help text.
// The two halves share no data: the mapping is the switch, while the table comes from
// EXIT_CODE_MEANINGS, so a change of meaning has to be made in both. NoPositions and
// ViewerNotStarted do not come from a job result here; the code that finds those cases returns
// them itself.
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
    // The switch has no default, so a compiler can warn about an enumerator without a case; a
    // value outside the enum ends here.
    return ExitCode::Usage;
}

namespace {

// One code's line(s): the codes, then the meaning word by word, on as many
// lines as it needs within 80 columns.
void printExitCode(FILE* out, const char* codes, const std::string& meaning) {
    constexpr size_t INDENT = 12, WIDTH = 80;
    fprintf(out, "  %-9s", codes);
    // Two spaces and the padded codes fill 11 columns, one short of INDENT because each word
    // brings its own leading space. Codes longer than 9 characters push the text right: 12 of them
    // give column 14.
    size_t column = std::max(INDENT - 1, 2 + strlen(codes));
    for (size_t at = 0; at < meaning.size();) {
        size_t end = meaning.find(' ', at);
        if (end == std::string::npos) end = meaning.size();
        const std::string word = meaning.substr(at, end - at);
        // At column 75 a word of 4 letters ends exactly at 80 and stays; one of 5 would reach 81
        // and moves to a new line.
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

}  // namespace

void printExitCodes(FILE* out) {
    fprintf(out, "exit codes:\n");
    for (const ExitCodeMeaning& m : EXIT_CODE_MEANINGS) printExitCode(out, m.codes, m.meaning);
    const platform::InterruptCodesText interrupt = platform::interruptExitCodesText();
    printExitCode(out, interrupt.codes, interrupt.meaning);
    fprintf(out, "\n");
}

}  // namespace cli
