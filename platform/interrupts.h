// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl-C (SIGINT) and SIGTERM as a program without a window takes them. The
// first one is noted for the program to act on (it asks the job to stop and
// ends when the job has); a second one ends the process at once, because the
// user does not want to wait any longer. On POSIX the exit code is 128 + the
// signal's number (130 for Ctrl-C, 143 for SIGTERM); on Windows it is the
// status the system gives a program ended by Ctrl-C (0xC000013A). A process
// ended at once (the second signal, exitNow, a write into a pipe whose reader
// has gone) first removes the temporary files it made (CreateMode::Temporary);
// a broken pipe ends it as it ends any program of a pipeline, by the signal.
#pragma once

namespace platform {

enum class InterruptKind { None, Interrupt, Terminate };

class Interrupts {
public:
    virtual ~Interrupts() = default;
    // From now on the two signals are taken as above.
    virtual void install() = 0;
    // The first signal taken (None before any).
    virtual InterruptKind received() const = 0;
    // Ends the process at once with code, running no destructors (a worker
    // may still use the objects).
    [[noreturn]] virtual void exitNow(int code) = 0;
};

// The exit code for an interrupt of this kind (0 for None).
int interruptExitCode(InterruptKind k);

// The interrupt's exit codes as a program's help tells them: the codes, and
// what they mean, in the words of this system.
struct InterruptCodesText {
    const char* codes;
    const char* meaning;
};
InterruptCodesText interruptExitCodesText();

Interrupts& interrupts();
void setInterrupts(Interrupts* i);  // nullptr: the real signals

}  // namespace platform
