// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the program writes a file it was asked for (a .wav, a CSV, a
// GPX or KML file): the bytes go to a part file of our own and reach the
// chosen name only when whole, so a failure or an interruption never leaves
// a torn file there and never touches another file.
//
// What the chosen path is decides how:
// - missing or a plain file: the part file is made beside it (a new file,
//   "<name>.part", ".part1"... when taken, the name shortened so that it
//   stays a valid name), synced and renamed over it; a replaced file keeps
//   its permission bits; a read-only file is refused;
// - a symbolic link: followed, the file it leads to is the one replaced and
//   the link stays;
// - a FIFO or a device: written in place, never replaced (the part file
//   waits in the temporary folder and its bytes go there at the end);
// - "-": the standard output, in the same way;
// - a folder, links in a loop, a folder that may not be written: refused.
// Built on platform::files() alone, so it holds for every platform.
#pragma once
#include "platform/files.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

constexpr const char* STANDARD_OUTPUT_PATH = "-";

enum class OutputWay { StandardOutput, Replace, InPlace };

struct OutputPlan {
    OutputWay way = OutputWay::Replace;
    std::string target;    // links followed: what is replaced or written in place
    int permissions = -1;  // the replaced file's bits, kept; -1: a new file
};

// How path would be written, asked before anything is read or written.
// False, with why ("<path>: <reason>"), when it cannot be.
bool planOutput(const std::string& path, OutputPlan& plan, std::string& why);

// The name of the k-th part file for target (k = 0, 1, ...), beside it.
std::string partPathFor(const std::string& target, int k);

enum class OutputsCheck {
    Ok,
    Clash,       // an output names an input, or two outputs the same file
    NotWritable  // an output cannot be written (planOutput)
};
// The outputs of one command, checked before its input is read; why says
// which path and what is wrong.
OutputsCheck checkOutputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
                          std::string& why);

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // what was not committed is removed

    // Plans path and makes the part file. False with error().
    bool open(const std::string& path);
    // A scratch file for work on the way to nearPath: beside the file it
    // leads to when that is replaced ("<name><suffix>.part", shortened as a
    // part name is), else in the temporary folder. Never put in place.
    bool openScratch(const std::string& nearPath, const std::string& suffix);
    bool isOpen() const { return !partPath_.empty(); }
    // False once a write failed (error() says why).
    bool write(const void* bytes, size_t count);
    // Flushes the part file to the medium and closes it: whole, not in place yet.
    bool prepare();
    // Puts the file in place (prepare() first when not done). Once.
    bool commit();
    // Removes the part file.
    void abandon();
    // The part file, to read back what was written ("" when not open).
    const std::string& partPath() const { return partPath_; }
    const std::string& path() const { return path_; }
    // True when commit() renames (a plain file), false when it copies the
    // bytes somewhere (in place, the standard output).
    bool renames() const { return plan_.way == OutputWay::Replace; }
    // "<path>: <reason>" of the first failure.
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& reason);
    bool copyOut(File& to);
    bool makePart(const std::string& base);

    bool scratch_ = false;

    std::string path_, partPath_, error_;
    OutputPlan plan_;
    std::unique_ptr<File> file_;
    bool failed_ = false;
};

// The outputs of one command put in place together: each is prepared (whole
// beside its name) and handed over, and commitAll puts them in place only
// when no output failed, so a full disk leaves every old file as it was.
// What is not committed is removed.
class OutputBatch {
public:
    OutputBatch() = default;
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;
    ~OutputBatch();

    void hold(std::unique_ptr<OutputFile> prepared);
    // Notes a failure (the first one's text is kept); commitAll then refuses.
    void failed(const std::string& why);
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Puts every held output in place, those copied (in place, standard
    // output) before those renamed, since a copy is what may still fail;
    // false at the first that fails.
    bool commitAll();

private:
    std::vector<std::unique_ptr<OutputFile>> held_;
    std::string error_;
};

}  // namespace platform
