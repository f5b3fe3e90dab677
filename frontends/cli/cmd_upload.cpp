// SPDX-License-Identifier: GPL-3.0-or-later
// `upload FILE`: the sound upload with FILE as the open dialog's answer; the
// file's bytes are appended to FileCopy.bin beside the executable.
#include "jobs/settings.h"
#include "frontends/cli/cli.h"
#include "frontends/cli/exit_codes.h"
#include "platform/files.h"
#include "jobs/app_context.h"
#include "ui/sound_upload.h"

#include <cstdio>

namespace {

int run(CliContext& ctx) {
    if (ctx.args.size() != 1 || ctx.args[0].empty()) {
        fprintf(stderr, "usage: zor-read-cli upload FILE\n");
        return 2;
    }
    // On the window's thread, outside the job runner; its boxes say what went wrong.
    if (saveSoundFileFrom(ctx.app->settings, ctx.args[0]) != 0) return cli::toInt(cli::ExitCode::FileError);
    if (!ctx.opts.quiet)
        fprintf(stderr, "%s appended to %s\n", ctx.args[0].c_str(), fileCopyPath(ctx.app->settings).c_str());
    return 0;
}

CliRegistrar reg({"upload", "upload FILE", "append a sound file (at most 1000000 bytes) to FileCopy.bin", run});

}  // namespace
