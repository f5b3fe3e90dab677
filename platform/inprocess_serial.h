// SPDX-License-Identifier: GPL-3.0-or-later
// A serial driver inside the process: the adapter's far end is an object of
// the process (the simulated unit) instead of a wire. What the tool writes
// goes to the peer at once; what the peer delivers waits in a receive queue
// until the tool reads it. The wait for received bytes runs on
// platform::clock(), so with a VirtualClock a peer that schedules its bytes
// on the clock is answered at exact virtual times, without real waiting.
// Switches let tests make the device list fail or take the adapter away;
// the line settings the tool made are kept for tests to read.
#pragma once
#include "platform/serial.h"

#include <cstddef>
#include <deque>
#include <mutex>

namespace platform {

class SerialPeer {
public:
    virtual ~SerialPeer() = default;
    // The tool wrote these bytes, now (platform::clock()).
    virtual void fromHost(const uint8_t* bytes, size_t count) = 0;
};

struct SerialLineState {
    uint32_t baud = 0;
    uint32_t latencyMs = 0;
    int32_t flow = -1, dataBits = -1, stopBits = -1, parity = -1;
};

class InProcessSerial : public SerialSystem {
public:
    explicit InProcessSerial(SerialPeer* peer = nullptr) : peer_(peer) {}
    ~InProcessSerial() override;

    void setPeer(SerialPeer* peer);
    // Bytes from the far end; readable from now on.
    void deliver(const uint8_t* bytes, size_t count);
    size_t pendingBytes();
    bool isOpen();

    int32_t createDeviceList(uint32_t& count) override;
    std::vector<SerialDeviceInfo> deviceList() override;
    int32_t openByDescription(const std::string& description, std::unique_ptr<SerialPort>& port) override;
    int32_t openByPath(const std::string& path, std::unique_ptr<SerialPort>& port) override;
    std::string lastProblem() override;

    // Switches (set before the tool opens the port).
    bool attached = true;      // the adapter is plugged in
    bool listFails = false;    // the device list cannot be made
    bool statusFails = false;  // the status query fails
    bool readFails = false;    // the read call fails
    std::string description = "FT232R USB UART";
    // The adapter's latency timer: 16 ms after plugging in, then what the
    // tool last set; it outlives a close, as the chip's setting does. When
    // locked, the tool's setting is refused and the timer stays (a user the
    // system does not let change it).
    uint32_t adapterLatencyMs = 16;
    bool latencyLocked = false;
    uint32_t latencyTimerMs();
    std::string portPath = "inprocess:unit";

    // What the tool did.
    SerialLineState line;
    int opens = 0, closes = 0, reads = 0;
    std::vector<std::vector<uint8_t>> writes;

private:
    friend class InProcessPort;
    int32_t openPort(std::unique_ptr<SerialPort>& port);

    std::recursive_mutex mu_;
    SerialPeer* peer_;
    std::deque<uint8_t> rx_;
    std::vector<SerialDeviceInfo> list_;  // as the last createDeviceList found it
    class InProcessPort* open_ = nullptr;
    std::string problem_;
};

}  // namespace platform
