// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/prompts.h"
#include "platform/test_prompter.h"

#include <atomic>

namespace platform {
namespace {

class SilentPrompter : public Prompter {
public:
    // Answers at once without showing anything, and picks the answer that declines wherever the
    // buttons offer one.
    Answer messageBox(const std::string&, const std::string&, Icon, Buttons b) override {
        return b == Buttons::Ok ? Answer::Ok : b == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }
    bool openFile(const FileDialog&, std::string&) override { return false; }
    bool saveFile(const FileDialog&, std::string&) override { return false; }
};

// Borrowed, never deleted here; null selects the silent prompter.
std::atomic<Prompter*> installed{nullptr};

Answer cancelAnswer(Buttons b) {
    return b == Buttons::Ok ? Answer::Ok : b == Buttons::YesNo ? Answer::No : Answer::Cancel;
}

}  // namespace

Prompter& prompter() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // good.
    static SilentPrompter silent;
    Prompter* p = installed.load(std::memory_order_acquire);
    return p ? *p : silent;
}
void setPrompter(Prompter* p) { installed.store(p, std::memory_order_release); }

// Only text closed by a '|' becomes a part. "Wav|*.wav||" gives the parts "Wav", "*.wav" and "",
// and from them the one pair (Wav, *.wav).
std::vector<std::pair<std::string, std::string>> splitFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    std::vector<std::pair<std::string, std::string>> out;
    // Steps over name and pattern together; a last name without a pattern is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        // An empty name marks the end of the list, so pairs after it are ignored.
        if (parts[i].empty()) break;
        out.emplace_back(parts[i], parts[i + 1]);
    }
    return out;
}

// Records the box before looking for an answer, so unanswered boxes are seen too. The lock lets a
// worker ask while the test queues answers or calls boxesSeen.
Answer ScriptedPrompter::messageBox(const std::string& text, const std::string& caption, Icon icon, Buttons buttons) {
    std::lock_guard<std::mutex> lk(mu);
    boxes.push_back({text, caption, icon, buttons});
    if (answers.empty()) return cancelAnswer(buttons);
    Answer a = answers.front();
    answers.pop_front();
    return a;
}

bool ScriptedPrompter::openFile(const FileDialog& dlg, std::string& path) {
    std::lock_guard<std::mutex> lk(mu);
    dialogs.push_back(dlg);
    if (openPaths.empty()) return false;
    // A queued "" is used up and also empties path before the call returns false; with nothing
    // queued, path keeps its old value.
    path = openPaths.front();
    openPaths.pop_front();
    return !path.empty();
}

// Works as openFile does, with its own queue of paths but the same list of recorded dialogs.
bool ScriptedPrompter::saveFile(const FileDialog& dlg, std::string& path) {
    std::lock_guard<std::mutex> lk(mu);
    dialogs.push_back(dlg);
    if (savePaths.empty()) return false;
    path = savePaths.front();
    savePaths.pop_front();
    return !path.empty();
}

}  // namespace platform
