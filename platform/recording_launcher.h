// SPDX-License-Identifier: GPL-3.0-or-later
// A launcher for tests: records every argument vector and answers with a set
// result; an optional hook plays the started program's part.
#pragma once
#include "platform/process.h"

#include <functional>
#include <mutex>

namespace platform {

class RecordingLauncher : public ProcessLauncher {
public:
    bool start(const std::vector<std::string>& argv) override {
        std::function<void(const std::vector<std::string>&)> hook;
        bool ok;
        {
            std::lock_guard<std::mutex> lk(mu);
            started.push_back(argv);
            hook = onStart;
            ok = result;
        }
        if (ok && hook) hook(argv);
        return ok;
    }

    mutable std::mutex mu;
    bool result = true;
    std::vector<std::vector<std::string>> started;
    std::function<void(const std::vector<std::string>&)> onStart;
};

}  // namespace platform
