// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/exit_codes.h"

namespace cli {

ExitCode exitCodeFor(zor::JobResult r) {
    using zor::JobResult;
    switch (r) {
    case JobResult::Done: return ExitCode::Done;
    case JobResult::LinkNotOpened: return ExitCode::AdapterNotOpened;
    case JobResult::UnitSilent:
    case JobResult::UnitNoValidReply: return ExitCode::UnitNotAnswering;
    case JobResult::CardUnreadable:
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
    return ExitCode::Usage;
}

}  // namespace cli
