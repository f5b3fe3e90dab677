// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/inprocess_serial.h"

#include "platform/clock.h"

namespace platform {

// Joins a serial port object to an in-memory driver that stands where the adapter would be. The
// port keeps a pointer to the driver and works on its queue, counters and settings under the
// driver's mutex. Bytes written go straight to the peer; bytes the peer delivers are queued, and
// the clock is notified so that a waiting reader looks again. One port can be open at a time, and
// opening by description searches the list left by the last createDeviceList, so that call has to
// come first.
class InProcessPort : public SerialPort {
public:
    explicit InProcessPort(InProcessSerial& sys) : sys_(&sys) {}
    ~InProcessPort() override { close(); }

    int32_t setFlowControl(int32_t mode) override {
        if (!sys_) return SERIAL_INVALID_HANDLE;
        std::lock_guard<std::recursive_mutex> lk(sys_->mu_);
        sys_->line.flow = mode;
        return SERIAL_OK;
    }
    int32_t setDataCharacteristics(int32_t dataBits, int32_t stopBits, int32_t parity) override {
        if (!sys_) return SERIAL_INVALID_HANDLE;
        std::lock_guard<std::recursive_mutex> lk(sys_->mu_);
        sys_->line.dataBits = dataBits;
        sys_->line.stopBits = stopBits;
        sys_->line.parity = parity;
        return SERIAL_OK;
    }
    int32_t setBaudRate(uint32_t baud) override {
        if (!sys_) return SERIAL_INVALID_HANDLE;
        std::lock_guard<std::recursive_mutex> lk(sys_->mu_);
        sys_->line.baud = baud;
        return SERIAL_OK;
    }
    int32_t setLatencyTimer(uint8_t ms) override {
        if (!sys_) return SERIAL_INVALID_HANDLE;
        std::lock_guard<std::recursive_mutex> lk(sys_->mu_);
        // A refusal leaves both values as they were. On success the value is kept twice: line is
        // reset by the next open, while adapterLatencyMs carries over.
        if (sys_->latencyLocked) return SERIAL_NOT_SUPPORTED;
        sys_->line.latencyMs = ms;
        sys_->adapterLatencyMs = ms;
        return SERIAL_OK;
    }
    int32_t getStatus(uint32_t& rxQueue, uint32_t& txQueue, uint32_t& events) override {
        // Cleared first, so a failed query leaves zeros; txQueue stays 0 because write queues
        // nothing.
        rxQueue = txQueue = events = 0;
        if (!sys_) return SERIAL_INVALID_HANDLE;
        std::lock_guard<std::recursive_mutex> lk(sys_->mu_);
        if (sys_->statusFails) return SERIAL_IO_ERROR;
        rxQueue = static_cast<uint32_t>(sys_->rx_.size());
        return SERIAL_OK;
    }
    int32_t read(uint8_t* buf, uint32_t count, uint32_t& got) override {
        got = 0;
        if (!sys_) return SERIAL_INVALID_HANDLE;
        std::lock_guard<std::recursive_mutex> lk(sys_->mu_);
        ++sys_->reads;
        if (sys_->readFails) return SERIAL_IO_ERROR;
        // Takes what is queued without waiting: asked for 8 with 3 queued, it returns SERIAL_OK
        // with got = 3.
        while (got < count && !sys_->rx_.empty()) {
            buf[got++] = sys_->rx_.front();
            sys_->rx_.pop_front();
        }
        return SERIAL_OK;
    }
    int32_t write(const uint8_t* buf, uint32_t count, uint32_t& written) override {
        written = 0;
        if (!sys_) return SERIAL_INVALID_HANDLE;
        SerialPeer* peer;
        {
            // The lock covers only the record and the copy of the pointer. The peer is called
            // after its release, so a peer that answers through deliver does not notify the clock
            // while this call holds the mutex.
            std::lock_guard<std::recursive_mutex> lk(sys_->mu_);
            sys_->writes.emplace_back(buf, buf + count);
            peer = sys_->peer_;
        }
        written = count;
        if (peer) peer->fromHost(buf, count);
        return SERIAL_OK;
    }
    bool waitReadable(uint32_t limitMs) override {
        if (!sys_) return false;
        InProcessSerial* s = sys_;
        return clock().waitFor(
            [s] {
                std::lock_guard<std::recursive_mutex> lk(s->mu_);
                return !s->rx_.empty();
            },
            limitMs);
    }
    int32_t close() override {
        if (!sys_) return SERIAL_INVALID_HANDLE;
        std::lock_guard<std::recursive_mutex> lk(sys_->mu_);
        if (sys_->open_ == this) sys_->open_ = nullptr;
        ++sys_->closes;
        // lk refers to the mutex itself, not to sys_, so it still unlocks. The null pointer makes
        // a second close, such as the destructor's, return early without being counted.
        sys_ = nullptr;
        return SERIAL_OK;
    }
    std::string path() const override { return path_; }

    void detach() { sys_ = nullptr; }
    std::string path_;

private:
    InProcessSerial* sys_;
};

InProcessSerial::~InProcessSerial() {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    // The port may outlive the driver; once detached, its calls return early and its destructor
    // does not touch the driver.
    if (open_) open_->detach();
}

void InProcessSerial::setPeer(SerialPeer* peer) {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    peer_ = peer;
}

void InProcessSerial::deliver(const uint8_t* bytes, size_t count) {
    {
        std::lock_guard<std::recursive_mutex> lk(mu_);
        rx_.insert(rx_.end(), bytes, bytes + count);
    }
    // Notified after the lock is released, since waitReadable's condition takes the same mutex.
    clock().notify();
}

uint32_t InProcessSerial::latencyTimerMs() {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    return adapterLatencyMs;
}

size_t InProcessSerial::pendingBytes() {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    return rx_.size();
}

bool InProcessSerial::isOpen() {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    return open_ != nullptr;
}

int32_t InProcessSerial::createDeviceList(uint32_t& count) {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    count = 0;
    // Emptied before the failure check, so after a failed listing openByDescription finds nothing
    // from an earlier one.
    list_.clear();
    if (listFails) {
        problem_ = "the serial ports cannot be listed";
        return SERIAL_IO_ERROR;
    }
    if (attached) list_.push_back(SerialDeviceInfo{portPath, description});
    count = static_cast<uint32_t>(list_.size());
    return SERIAL_OK;
}

std::vector<SerialDeviceInfo> InProcessSerial::deviceList() {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    return list_;
}

// Expects the caller to hold mu_ and to have reset port, which therefore stays empty on a refusal.
int32_t InProcessSerial::openPort(std::unique_ptr<SerialPort>& port) {
    if (open_) {
        problem_ = portPath + ": Device or resource busy";
        return SERIAL_DEVICE_NOT_OPENED;
    }
    auto p = std::make_unique<InProcessPort>(*this);
    p->path_ = portPath;
    open_ = p.get();
    ++opens;
    rx_.clear();  // a freshly opened adapter starts with an empty queue
    line = SerialLineState{};
    problem_.clear();
    port = std::move(p);
    return SERIAL_OK;
}

int32_t InProcessSerial::openByDescription(const std::string& desc, std::unique_ptr<SerialPort>& port) {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    port.reset();
    // The first match wins. openByPath checks attached again, so an adapter removed after listing
    // gives SERIAL_DEVICE_NOT_OPENED.
    for (const SerialDeviceInfo& info : list_) {
        if (info.description == desc) return openByPath(info.path, port);
    }
    problem_.clear();  // no such adapter was listed
    return SERIAL_DEVICE_NOT_FOUND;
}

int32_t InProcessSerial::openByPath(const std::string& path, std::unique_ptr<SerialPort>& port) {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    // Destroying a port still held here runs its close, which locks mu_ again on this thread, so
    // the mutex has to be recursive. It also clears open_, so reopening through the same pointer
    // is not refused as busy.
    port.reset();
    if (!attached || path != portPath) {
        problem_ = path + ": No such file or directory";
        return SERIAL_DEVICE_NOT_OPENED;
    }
    return openPort(port);
}

std::string InProcessSerial::lastProblem() {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    return problem_;
}

}  // namespace platform
