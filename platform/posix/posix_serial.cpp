// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel's serial driver as the device link's serial port: tty devices
// found through sysfs, opened by path or by the USB product string of the
// adapter, raw 8N1 through termios2 (serial_line.cpp), FIONREAD for the
// receive queue, non-blocking reads, poll() for the wait. A pseudo-terminal
// is a valid port: settings it does not know fail quietly and the open goes on.
#include "platform/posix/serial_line.h"
#include "platform/posix/serial_os.h"
#include "platform/serial.h"

#include <linux/serial.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

std::string errnoText(int e) { return std::strerror(e); }

std::string readSmallFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return {};
    std::string s(buf, static_cast<size_t>(n));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return {};
    return buf;
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class PosixPort : public SerialPort {
public:
    PosixPort(int fd, std::string path, std::string latencyFile, posix::SerialOs& os)
        : fd_(fd), path_(std::move(path)), latencyFile_(std::move(latencyFile)), os_(os) {}
    ~PosixPort() override { close(); }

    int32_t setFlowControl(int32_t mode) override {
        if (fd_ < 0) return SERIAL_INVALID_HANDLE;
        return posix::setLineFlowControl(fd_, mode) == 0 ? SERIAL_OK : SERIAL_IO_ERROR;
    }
    int32_t setDataCharacteristics(int32_t dataBits, int32_t stopBits, int32_t parity) override {
        if (fd_ < 0) return SERIAL_INVALID_HANDLE;
        int e = posix::setLineCharacteristics(fd_, dataBits, stopBits, parity);
        return e == 0 ? SERIAL_OK : e == EINVAL ? SERIAL_INVALID_PARAMETER : SERIAL_IO_ERROR;
    }
    int32_t setBaudRate(uint32_t baud) override {
        if (fd_ < 0) return SERIAL_INVALID_HANDLE;
        return posix::setLineBaud(fd_, baud) == 0 ? SERIAL_OK : SERIAL_IO_ERROR;
    }
    int32_t setLatencyTimer(uint8_t ms) override {
        if (fd_ < 0) return SERIAL_INVALID_HANDLE;
        latency_ = {};
        // The FTDI driver of the kernel offers the timer as a sysfs attribute
        // that only root may write; other ports (a pseudo-terminal) have none.
        if (!latencyFile_.empty() && os_.writeAttribute(latencyFile_, std::to_string(ms) + "\n") == 0) {
            latency_ = {LatencyRoute::Timer, ms};
            return SERIAL_OK;
        }
        // Else the driver's low-latency flag, which the port's owner may set:
        // the FTDI driver answers it with a 1 ms timer.
        int flags = 0;
        if (os_.getSerialFlags(fd_, flags) == 0 && os_.setSerialFlags(fd_, flags | posix::LOW_LATENCY_FLAG) == 0) {
            latency_ = {LatencyRoute::LowLatencyFlag, 1};
            return SERIAL_OK;
        }
        return SERIAL_NOT_SUPPORTED;
    }
    LatencySetting latencyInEffect() const override { return latency_; }
    int32_t getStatus(uint32_t& rxQueue, uint32_t& txQueue, uint32_t& events) override {
        rxQueue = txQueue = events = 0;
        if (fd_ < 0) return SERIAL_INVALID_HANDLE;
        int n = 0;
        if (::ioctl(fd_, FIONREAD, &n) != 0) return SERIAL_IO_ERROR;
        rxQueue = n > 0 ? static_cast<uint32_t>(n) : 0;
        return SERIAL_OK;
    }
    int32_t read(uint8_t* buf, uint32_t count, uint32_t& got) override {
        got = 0;
        if (fd_ < 0) return SERIAL_INVALID_HANDLE;
        if (count == 0) return SERIAL_OK;
        for (;;) {
            ssize_t n = ::read(fd_, buf, count);
            if (n >= 0) {
                got = static_cast<uint32_t>(n);
                return SERIAL_OK;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return SERIAL_OK;
            return SERIAL_IO_ERROR;
        }
    }
    int32_t write(const uint8_t* buf, uint32_t count, uint32_t& written) override {
        written = 0;
        if (fd_ < 0) return SERIAL_INVALID_HANDLE;
        // The port is non-blocking; a frame that does not fit the driver's
        // buffer at once is finished as room appears, for up to a second.
        int waitedMs = 0;
        while (written < count) {
            ssize_t n = ::write(fd_, buf + written, count - written);
            if (n > 0) {
                written += static_cast<uint32_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return SERIAL_IO_ERROR;
            if (waitedMs >= 1000) return SERIAL_IO_ERROR;
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 10);
            waitedMs += 10;
        }
        return SERIAL_OK;
    }
    bool waitReadable(uint32_t limitMs) override {
        if (fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        int timeout = limitMs > INT_MAX ? INT_MAX : static_cast<int>(limitMs);
        int r;
        do {
            r = ::poll(&p, 1, timeout);
        } while (r < 0 && errno == EINTR);
        if (r <= 0) return false;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // Hung up (adapter unplugged, far end of a pseudo-terminal gone):
            // poll would report the port ready at once from now on, with
            // nothing to read, so the wait takes its whole limit instead of
            // letting the caller spin.
            int n = 0;
            if (::ioctl(fd_, FIONREAD, &n) == 0 && n > 0) return true;
            ::poll(nullptr, 0, timeout);
            return false;
        }
        return (p.revents & POLLIN) != 0;
    }
    int32_t close() override {
        if (fd_ < 0) return SERIAL_INVALID_HANDLE;
        ::close(fd_);
        fd_ = -1;
        return SERIAL_OK;
    }
    std::string path() const override { return path_; }

private:
    int fd_;
    std::string path_;
    std::string latencyFile_;
    posix::SerialOs& os_;
    LatencySetting latency_;
};

class PosixSerial : public SerialSystem {
public:
    PosixSerial(std::string sysRoot, std::string devRoot, posix::SerialOs& os)
        : sys_(std::move(sysRoot)), dev_(std::move(devRoot)), os_(os) {}

    int32_t createDeviceList(uint32_t& count) override {
        std::lock_guard<std::mutex> lk(mu_);
        count = 0;
        list_.clear();
        std::string classDir = sys_ + "/class/tty";
        DIR* d = ::opendir(classDir.c_str());
        if (!d) {
            problem_ = classDir + ": " + errnoText(errno);
            return SERIAL_IO_ERROR;
        }
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            // Only ttys backed by a device (not the virtual consoles).
            std::string devLink = classDir + "/" + name + "/device";
            struct stat st;
            if (::stat(devLink.c_str(), &st) != 0) continue;
            SerialDeviceInfo info;
            info.path = dev_ + "/" + name;
            info.description = usbProduct(devLink);
            list_.push_back(std::move(info));
        }
        ::closedir(d);
        count = static_cast<uint32_t>(list_.size());
        return SERIAL_OK;
    }

    std::vector<SerialDeviceInfo> deviceList() override {
        std::lock_guard<std::mutex> lk(mu_);
        return list_;
    }

    int32_t openByDescription(const std::string& description, std::unique_ptr<SerialPort>& port) override {
        port.reset();
        std::vector<SerialDeviceInfo> list = deviceList();
        std::string firstProblem;
        int32_t firstStatus = SERIAL_DEVICE_NOT_FOUND;
        for (const auto& info : list) {
            if (info.description != description) continue;
            int32_t st = openByPath(info.path, port);
            if (st == SERIAL_OK) return SERIAL_OK;
            if (firstProblem.empty()) {
                firstProblem = lastProblem();
                firstStatus = st;
            }
        }
        std::lock_guard<std::mutex> lk(mu_);
        problem_ = firstProblem;  // "" when no such adapter is attached
        return firstStatus;
    }

    int32_t openByPath(const std::string& path, std::unique_ptr<SerialPort>& port) override {
        port.reset();
        int fd = os_.openDevice(path);
        if (fd < 0) {
            setProblem(path + ": " + errnoText(-fd));
            return fd == -EACCES ? SERIAL_ACCESS_DENIED : SERIAL_DEVICE_NOT_OPENED;
        }
        if (!::isatty(fd)) {
            ::close(fd);
            setProblem(path + ": not a serial device");
            return SERIAL_DEVICE_NOT_OPENED;
        }
        // One program at a time on the adapter: an advisory lock, which the
        // kernel releases when the port is closed or the program ends.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            setProblem(path + ": in use by another program");
            return SERIAL_DEVICE_NOT_OPENED;
        }
        posix::setRawLine(fd);
        ::tcflush(fd, TCIOFLUSH);
        // The tty's sysfs folder: by the name as given (/dev/ttyUSB0), else by
        // the name of the device a link points to (/dev/serial/by-id/...).
        std::string latency;
        std::string ttyDir = sys_ + "/class/tty/" + baseName(path);
        struct stat st;
        if (::stat(ttyDir.c_str(), &st) != 0) {
            std::string real = realPath(path);
            ttyDir = real.empty() ? std::string() : sys_ + "/class/tty/" + baseName(real);
        }
        if (!ttyDir.empty()) latency = ttyDir + "/device/latency_timer";
        port = std::make_unique<PosixPort>(fd, path, latency, os_);
        setProblem("");
        return SERIAL_OK;
    }

    std::string lastProblem() override {
        std::lock_guard<std::mutex> lk(mu_);
        return problem_;
    }

private:
    void setProblem(const std::string& p) {
        std::lock_guard<std::mutex> lk(mu_);
        problem_ = p;
    }

    // The USB product string of the device behind a tty: the "product"
    // attribute of the first folder upwards from the tty's device that has one
    // (the tty's device is a USB interface or a port below the USB device).
    std::string usbProduct(const std::string& devLink) {
        std::string dir = realPath(devLink);
        for (int level = 0; level < 4 && dir.size() > 1; ++level) {
            std::string product = readSmallFile(dir + "/product");
            if (!product.empty()) return product;
            size_t slash = dir.rfind('/');
            if (slash == std::string::npos || slash == 0) break;
            dir.resize(slash);
        }
        return {};
    }

    std::string sys_, dev_;
    posix::SerialOs& os_;
    std::mutex mu_;
    std::vector<SerialDeviceInfo> list_;
    std::string problem_;
};

posix::SerialOs& realOs() {
    static posix::SerialOs os;
    return os;
}

}  // namespace

namespace posix {

const int LOW_LATENCY_FLAG = ASYNC_LOW_LATENCY;

int SerialOs::openDevice(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}

int SerialOs::writeAttribute(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -errno;
    ssize_t n = ::write(fd, text.data(), text.size());
    int e = n < 0 ? errno : EIO;
    ::close(fd);
    return n == static_cast<ssize_t>(text.size()) ? 0 : -e;
}

int SerialOs::getSerialFlags(int fd, int& flags) {
    serial_struct ss{};
    if (::ioctl(fd, TIOCGSERIAL, &ss) != 0) return -errno;
    flags = ss.flags;
    return 0;
}

int SerialOs::setSerialFlags(int fd, int flags) {
    serial_struct ss{};
    if (::ioctl(fd, TIOCGSERIAL, &ss) != 0) return -errno;
    ss.flags = flags;
    return ::ioctl(fd, TIOCSSERIAL, &ss) == 0 ? 0 : -errno;
}

std::unique_ptr<SerialSystem> makeSystemSerial(const std::string& sysRoot, const std::string& devRoot, SerialOs& os) {
    return std::make_unique<PosixSerial>(sysRoot, devRoot, os);
}

}  // namespace posix

SerialSystem& systemSerial() {
    static PosixSerial s("/sys", "/dev", realOs());
    return s;
}

std::unique_ptr<SerialSystem> makeSystemSerial(const std::string& sysRoot, const std::string& devRoot) {
    return std::make_unique<PosixSerial>(sysRoot, devRoot, realOs());
}

}  // namespace platform
