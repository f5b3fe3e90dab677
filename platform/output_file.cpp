// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/output_file.h"

#include "platform/host_time.h"

namespace platform {
namespace {

// Output bytes gather in a part file and reach their destination at commit, by a rename or by a
// copy. planOutput picks the way, makePart creates the part file, write fills it, prepare syncs
// and closes it, and commit puts it in place and then calls abandon, which removes a part still
// there. The first failure sticks: failed_ makes later write and prepare calls refuse until the
// next open. checkOutputs runs the same planning over a command's outputs without creating
// anything, and OutputBatch commits several prepared files in a fixed order.
constexpr int PART_TRIES = 100;
constexpr size_t COPY_PIECE = 64 * 1024;

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind(PATH_SEPARATOR);
    if (slash == std::string::npos) return ".";
    // With / as the separator, "/a" lies in "/" and "a" in "."; cutting at position 0 would leave
    // an empty name.
    return slash == 0 ? std::string(1, PATH_SEPARATOR) : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    size_t slash = path.rfind(PATH_SEPARATOR);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The same path written another way ("./a", "a//b", "a/./b") reads the same.
std::string plainSpelling(const std::string& path) {
    // Works on the text alone, so it can also compare files that do not exist yet. ".." stays as
    // it is, since what it leads to depends on links.
    std::string out;
    for (size_t i = 0; i < path.size();) {
        size_t end = path.find(PATH_SEPARATOR, i);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(i, end - i);
        if (!part.empty() && part != ".") {
            // A leading separator is kept: "/a//b/./c" gives "/a/b/c", and "./a" gives "a".
            if (!out.empty() || path[0] == PATH_SEPARATOR) out += PATH_SEPARATOR;
            out += part;
        }
        i = end + 1;
    }
    return out.empty() ? "." : out;
}

}  // namespace

bool planOutput(const std::string& path, OutputPlan& plan, std::string& why) {
    FileSystem& fs = files();
    plan = OutputPlan{};
    if (path == STANDARD_OUTPUT_PATH) {
        plan.way = OutputWay::StandardOutput;
        return true;
    }
    if (path.empty()) {
        why = "an empty file name";
        return false;
    }
    // Set before the refusals below, so that checkOutputs can compare the target of a refused
    // output too.
    plan.target = fs.followLinks(path);
    if (plan.target.empty()) {
        why = path + ": Too many levels of symbolic links";
        return false;
    }
    switch (fs.kind(plan.target)) {
    case PathKind::Folder:
        why = path + ": Is a directory";
        return false;
    // Returns early, because the name and folder checks below are for a part file made beside the
    // target.
    case PathKind::Other:
        plan.way = OutputWay::InPlace;
        if (!fs.fileWritable(plan.target)) {
            why = path + ": " + fs.lastError();
            return false;
        }
        return true;
    case PathKind::Regular:
        // Kept for open to put on the part file. 0444 & 0222 is 0 and is refused; 0644 & 0222 is
        // 0200 and passes.
        plan.permissions = fs.permissions(plan.target);
        // A file nobody may write is kept, whoever runs us (the superuser too).
        if (!fs.fileWritable(plan.target) || (plan.permissions >= 0 && (plan.permissions & 0222) == 0)) {
            why = path + ": the file is read-only";
            return false;
        }
        break;
    case PathKind::Missing:
        break;
    }
    if (nameOf(plan.target).size() > MAX_NAME_BYTES) {
        why = path + ": File name too long";
        return false;
    }
    // Creating the part file and renaming it both change the folder, so the folder itself must be
    // writable.
    if (!fs.folderWritable(folderOf(plan.target))) {
        why = path + ": " + fs.lastError();
        return false;
    }
    return true;
}

std::string partPathFor(const std::string& target, int k) {
    const std::string suffix = ".part" + (k ? std::to_string(k) : std::string());
    const size_t slash = target.rfind(PATH_SEPARATOR);
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    size_t keep = target.size() - nameAt;
    // The limit is on the name alone, without its folder. ".part12" takes 7 bytes and leaves
    // MAX_NAME_BYTES - 7 for the name.
    if (keep + suffix.size() > MAX_NAME_BYTES) {
        // The name gives up its end, never in the middle of a UTF-8 character.
        keep = MAX_NAME_BYTES - suffix.size();
        while (keep > 0 && (static_cast<unsigned char>(target[nameAt + keep]) & 0xC0) == 0x80) --keep;
    }
    return target.substr(0, nameAt + keep) + suffix;
}

OutputsCheck checkOutputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
                          std::string& why) {
    FileSystem& fs = files();
    std::vector<OutputPlan> plans(outputs.size());
    std::vector<std::string> problems(outputs.size());
    std::vector<bool> planned(outputs.size());
    // All are planned before any is judged, so a clash is reported ahead of an output that cannot
    // be written.
    for (size_t i = 0; i < outputs.size(); ++i) planned[i] = planOutput(outputs[i], plans[i], problems[i]);
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (plans[i].way == OutputWay::StandardOutput || plans[i].target.empty()) continue;
        for (const std::string& in : inputs) {
            if (fs.sameFile(plans[i].target, in) || plainSpelling(plans[i].target) == plainSpelling(in)) {
                why = outputs[i] + " is the input file " + in;
                return OutputsCheck::Clash;
            }
        }
        for (size_t j = 0; j < i; ++j) {
            if (plans[j].target.empty()) continue;
            if (fs.sameFile(plans[i].target, plans[j].target) ||
                plainSpelling(plans[i].target) == plainSpelling(plans[j].target)) {
                why = outputs[j] == outputs[i] ? outputs[i] + " is asked for twice"
                                               : outputs[j] + " and " + outputs[i] + " are the same file";
                return OutputsCheck::Clash;
            }
        }
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (!planned[i]) {
            why = problems[i];
            return OutputsCheck::NotWritable;
        }
    }
    return OutputsCheck::Ok;
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::fail(const std::string& reason) {
    // Only the first reason is kept, so that a failure following from it cannot hide it.
    if (!failed_) error_ = path_ + ": " + reason;
    failed_ = true;
    return false;
}

bool OutputFile::open(const std::string& path) {
    // Removes the part file of an earlier open while partPath_ still names it.
    abandon();
    path_ = path;
    error_.clear();
    failed_ = false;
    std::string why;
    if (!planOutput(path, plan_, why)) {
        // planOutput words the whole message; fail would put the path in front a second time.
        error_ = why;
        failed_ = true;
        return false;
    }
    scratch_ = false;
    // What is not replaced waits in the temporary folder.
    if (!makePart(plan_.way == OutputWay::Replace ? plan_.target : temporaryFolder() + PATH_SEPARATOR + "zor-read-" +
                                                                      std::to_string(processNumber())))
        return false;
    // Set on the part file, so that the rename brings the old bits along with the new content.
    if (plan_.permissions >= 0) files().setPermissions(partPath_, plan_.permissions);
    return true;
}

bool OutputFile::openScratch(const std::string& nearPath, const std::string& suffix) {
    abandon();
    path_ = nearPath + suffix;
    error_.clear();
    failed_ = false;
    scratch_ = true;
    std::string why;
    // A plan that fails is no error here: it only sends the scratch file to the temporary folder.
    const bool beside = planOutput(nearPath, plan_, why) && plan_.way == OutputWay::Replace;
    return makePart((beside ? plan_.target : temporaryFolder() + PATH_SEPARATOR + "zor-read-" +
                                                 std::to_string(processNumber())) +
                    suffix);
}

bool OutputFile::makePart(const std::string& base) {
    FileSystem& fs = files();
    // A new file of our own: a file that happens to carry the name is never written.
    std::string reason;
    // Any failure, not only a taken name, leads to the next number; the reason reported is that of
    // the last try.
    for (int k = 0; k < PART_TRIES && !file_; ++k) {
        std::string part = partPathFor(base, k);
        file_ = fs.create(part, CreateMode::Temporary);
        if (file_)
            partPath_ = part;
        else
            reason = fs.lastError();
    }
    return file_ != nullptr || fail(reason);
}

bool OutputFile::write(const void* bytes, size_t count) {
    if (failed_ || !file_) return false;
    const char* p = static_cast<const char*>(bytes);
    // In pieces, so that one write never exceeds what a long can count.
    for (size_t done = 0; done < count;) {
        // 2.5 MiB goes out as two pieces of 1 MiB and one of 512 KiB. A piece written short counts
        // as a failure.
        size_t piece = count - done < (1u << 20) ? count - done : (1u << 20);
        if (file_->write(p + done, piece) != static_cast<long>(piece)) return fail(files().lastError());
        done += piece;
    }
    return true;
}

bool OutputFile::prepare() {
    if (failed_ || partPath_.empty()) return false;
    if (!file_) return true;  // prepared before
    // The sync must come before the rename, or a crash could leave the chosen name on content not
    // yet stored.
    if (!file_->sync()) return fail(files().lastError());
    file_.reset();
    return true;
}

// Reads the part file back through a new handle, since prepare has closed file_.
bool OutputFile::copyOut(File& to) {
    FileSystem& fs = files();
    auto from = fs.openRead(partPath_);
    if (!from) return fail(fs.lastError());
    std::unique_ptr<char[]> buf(new char[COPY_PIECE]);
    for (;;) {
        long n = from->read(buf.get(), COPY_PIECE);
        if (n < 0) return fail(fs.lastError());
        if (n == 0) break;
        if (to.write(buf.get(), static_cast<size_t>(n)) != n) return fail(fs.lastError());
    }
    return to.sync() || fail(fs.lastError());
}

bool OutputFile::commit() {
    if (scratch_) return fail("a scratch file is not put in place");
    if (!prepare()) {
        abandon();
        return false;
    }
    FileSystem& fs = files();
    bool ok = true;
    switch (plan_.way) {
    case OutputWay::Replace:
        ok = fs.rename(partPath_, plan_.target) || fail(fs.lastError());
        // The part name is no longer ours; left set, it would have abandon remove whatever carries
        // it next.
        if (ok) partPath_.clear();
        break;
    case OutputWay::StandardOutput: {
        auto out = fs.standardOutput();
        ok = out ? copyOut(*out) : fail(fs.lastError());
        break;
    }
    case OutputWay::InPlace: {
        auto out = fs.openInPlace(plan_.target);
        ok = out ? copyOut(*out) : fail(fs.lastError());
        break;
    }
    }
    abandon();
    return ok;
}

void OutputFile::abandon() {
    // Closed before the removal, as some systems do not remove an open file.
    file_.reset();
    if (!partPath_.empty()) files().remove(partPath_);
    partPath_.clear();
}

OutputBatch::~OutputBatch() = default;  // the held files remove their parts

void OutputBatch::hold(std::unique_ptr<OutputFile> prepared) { held_.push_back(std::move(prepared)); }

void OutputBatch::failed(const std::string& why) {
    // ok() goes by error_ being empty, so a failure without a text is given one and still counts.
    if (error_.empty()) error_ = why.empty() ? "unknown error" : why;
}

bool OutputBatch::commitAll() {
    if (!ok()) {
        held_.clear();
        return false;
    }
    // Each pass keeps the order of hold. With a.csv, "-" and b.csv held, "-" is copied first, then
    // a.csv and b.csv are renamed.
    for (bool renames : {false, true}) {
        for (auto& f : held_) {
            if (f->renames() != renames) continue;
            if (!f->commit()) {
                failed(f->error());
                // Destroying the files removes the parts not yet in place; outputs committed
                // before this one stay.
                held_.clear();
                return false;
            }
        }
    }
    held_.clear();
    return true;
}

}  // namespace platform
