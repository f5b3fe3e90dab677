// `upload FILE`: the sound upload with FILE as the open dialog's answer; the
// file's bytes are appended to FileCopy.bin beside the executable.
#include "app/settings.h"
#include "cli/cli.h"
#include "platform/files.h"
#include "store/upload.h"

#include <cstdio>

namespace {

// Passes everything on to the console and counts the error boxes.
class CountingPrompter : public platform::Prompter {
public:
    explicit CountingPrompter(platform::Prompter& inner) : inner_(inner) {}
    platform::Answer messageBox(const std::string& text, const std::string& caption, platform::Icon icon,
                                platform::Buttons buttons) override {
        if (icon == platform::Icon::Error) ++errors;
        return inner_.messageBox(text, caption, icon, buttons);
    }
    bool openFile(const platform::FileDialog& dlg, std::string& path) override { return inner_.openFile(dlg, path); }
    bool saveFile(const platform::FileDialog& dlg, std::string& path) override { return inner_.saveFile(dlg, path); }
    int errors = 0;

private:
    platform::Prompter& inner_;
};

int run(CliContext& ctx) {
    if (ctx.args.size() != 1 || ctx.args[0].empty()) {
        fprintf(stderr, "usage: zor-read-cli upload FILE\n");
        return 2;
    }
    ctx.prompter->openAnswer = ctx.args[0];
    CountingPrompter counting(*ctx.prompter);
    platform::setPrompter(&counting);
    saveSoundFile();  // on the window's thread, outside the job runner
    platform::setPrompter(ctx.prompter);
    if (counting.errors) return 1;
    if (!ctx.opts.quiet)
        fprintf(stderr, "%s appended to %s%c%s\n", ctx.args[0].c_str(), executableFolder().c_str(),
                platform::PATH_SEPARATOR, FILE_COPY_NAME);
    return 0;
}

CliRegistrar reg({"upload", "upload FILE", "append a sound file (at most 1000000 bytes) to FileCopy.bin", run});

}  // namespace
