// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/job_result.h"

namespace zor {

// Each text is a string literal, so the pointer stays valid for the whole run and is not to be
// freed. The switch has no default label, which lets a compiler that checks enum switches warn
// when a new JobResult has no text here.
const char* toString(JobResult r) {
    switch (r) {
    case JobResult::Done: return "done";
    case JobResult::LinkNotOpened: return "the adapter was not opened";
    case JobResult::NoSuchArea: return "no such category";
    case JobResult::NoSuchEntry: return "no such entry";
    case JobResult::ItemNotRead: return "the item could not be read from the card";
    case JobResult::FileNotWritten: return "the file could not be written";
    case JobResult::NoMemory: return "no memory for the item";
    case JobResult::ViewerNotReady: return "the viewer was not reached";
    case JobResult::ViewerLost: return "the viewer stopped answering";
    case JobResult::UnitSilent: return "the unit did not answer: nothing that could be read came within 100 ms of a request";
    case JobResult::UnitNoValidReply: return "no reply from the unit that could be read within 2000 ms";
    case JobResult::FileNotRead: return "the file could not be read";
    case JobResult::Stopped: return "stopped before the end";
    case JobResult::NoJobBody: return "no such job";
    }
    // Reached only by a number that names no enumerator, such as 11 cast to JobResult.
    return "unknown result";
}

}  // namespace zor
