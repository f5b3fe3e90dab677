// Starting the project's programs from system tests: a child process with its
// standard output and error on pipes, lines read with a time limit, and a
// polite stop (SIGTERM) with its exit status.
#pragma once
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid_ > 0) stop();
        closeFds();
    }

    bool start(const std::vector<std::string>& args) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, args[0].c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        if (rc != 0) pid_ = -1;
        return rc == 0;
    }

    // The next line of standard output ("" after limitMs or at its end).
    std::string readLine(int limitMs) {
        for (;;) {
            size_t nl = outBuf_.find('\n');
            if (nl != std::string::npos) {
                std::string line = outBuf_.substr(0, nl);
                outBuf_.erase(0, nl + 1);
                return line;
            }
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, limitMs) <= 0) return {};
            char buf[512];
            ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return {};
            outBuf_.append(buf, static_cast<size_t>(n));
        }
    }

    // Waits for the end (killing it after limitMs) and returns the exit code,
    // or 128 + signal. Standard output and error are collected meanwhile.
    int wait(int limitMs) {
        int status = 0;
        for (int waited = 0;; waited += 10) {
            drain();
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) break;
            if (waited >= limitMs) ::kill(pid_, SIGKILL);
            ::usleep(10000);
        }
        pid_ = -1;
        drain();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    int stop(int limitMs = 5000) {
        ::kill(pid_, SIGTERM);
        return wait(limitMs);
    }

    std::string output() const { return outBuf_; }
    std::string errors() const { return errBuf_; }

private:
    void drain() {
        for (int fd : {out_, err_}) {
            if (fd < 0) continue;
            char buf[4096];
            for (;;) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 0) <= 0) break;
                ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0) break;
                (fd == out_ ? outBuf_ : errBuf_).append(buf, static_cast<size_t>(n));
            }
        }
    }
    void closeFds() {
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
        out_ = err_ = -1;
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    std::string outBuf_, errBuf_;
};
