// SPDX-License-Identifier: GPL-3.0-or-later
// Starting the built programs from system tests: a child with its standard
// output on a pipe, read line by line with a time limit, stopped by a signal
// and always reaped.
#pragma once
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace systest {

inline std::string buildPath(const std::string& rel) { return std::string(ZOR_BUILD_DIR) + "/" + rel; }

class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(SIGKILL); }

    // Where the child's standard error goes: the test's own, into the
    // standard output pipe, or a pipe of its own (errors()).
    enum class Err { Inherit, Merge, Capture };

    // Starts argv[0] with the arguments; standard output on a pipe.
    bool start(const std::vector<std::string>& argv, Err err = Err::Inherit) {
        int p[2], e[2] = {-1, -1};
        if (pipe2(p, O_CLOEXEC) != 0) return false;
        if (err == Err::Capture && pipe2(e, O_CLOEXEC) != 0) {
            close(p[0]);
            close(p[1]);
            return false;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, p[1], 1);
        if (err == Err::Merge) posix_spawn_file_actions_adddup2(&fa, p[1], 2);
        if (err == Err::Capture) posix_spawn_file_actions_adddup2(&fa, e[1], 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(p[1]);
        if (e[1] >= 0) close(e[1]);
        if (rc != 0) {
            close(p[0]);
            if (e[0] >= 0) close(e[0]);
            pid_ = -1;
            return false;
        }
        out_ = p[0];
        err_ = e[0];
        return true;
    }

    // The next line of output, or "" after limitMs or at its end.
    std::string readLine(int limitMs) {
        for (;;) {
            size_t nl = buf_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return line;
            }
            if (out_ < 0 || !fill(limitMs)) return "";
        }
    }

    // Waits up to limitMs for the end; the exit code, or -1 (still running,
    // killed then) or 128+signal.
    int wait(int limitMs) {
        if (pid_ < 0) return status_;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            int st = 0;
            pid_t r = waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                while (fill(100)) {
                }
                rawStatus_ = st;
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return status_;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                stop(SIGKILL);
                return -1;
            }
            if (!fill(10)) usleep(10000);
        }
    }

    // Sends sig and leaves the child running.
    void signal(int sig) {
        if (pid_ > 0) kill(pid_, sig);
    }

    // Sends sig and reaps the child.
    int stop(int sig = SIGTERM) {
        if (pid_ < 0) return status_;
        kill(pid_, sig);
        int st = 0;
        while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        while (fill(100)) {
        }
        for (int* fd : {&out_, &err_}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
        rawStatus_ = st;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_;
    }

    // After wait() or stop(): the signal that ended the child, 0 when it
    // exited (the difference a shell's $? hides: 143 either way).
    int endedBySignal() const { return rawStatus_ >= 0 && WIFSIGNALED(rawStatus_) ? WTERMSIG(rawStatus_) : 0; }

    // Closes the reading end of the output pipe, as a reader that has
    // seen enough does (`| head -1`).
    void closeOutput() {
        if (out_ >= 0) close(out_);
        out_ = -1;
    }

    // Everything read and not yet taken as a line.
    std::string rest() const { return buf_; }
    // The standard error read so far (started with Err::Capture).
    std::string errors() const { return errBuf_; }

private:
    // Reads what is ready on the output and error pipes, waiting up to
    // limitMs; false when nothing came (or both are closed).
    bool fill(int limitMs) {
        pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};  // a negative fd is left out
        if (out_ < 0 && err_ < 0) return false;
        if (poll(p, 2, limitMs) <= 0) return false;
        for (int i = 0; i < 2; ++i) {
            if (p[i].revents == 0) continue;
            int& fd = i == 0 ? out_ : err_;
            char b[4096];
            ssize_t n = read(fd, b, sizeof b);
            if (n <= 0) {
                close(fd);
                fd = -1;
            } else {
                (i == 0 ? buf_ : errBuf_).append(b, static_cast<size_t>(n));
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    int status_ = -1;
    int rawStatus_ = -1;
    std::string buf_, errBuf_;
};

// A fresh folder under /tmp, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/zor-systest-XXXXXX";
        path_ = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& content, bool executable = false) {
    std::ofstream(path, std::ios::binary) << content;
    if (executable) std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

inline std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The port in orvane-sim's "listening on 127.0.0.1:PORT" line, or 0.
inline uint16_t listeningPort(const std::string& line) {
    size_t colon = line.rfind(':');
    if (line.find("listening on") == std::string::npos || colon == std::string::npos) return 0;
    return static_cast<uint16_t>(atoi(line.c_str() + colon + 1));
}

}  // namespace systest
