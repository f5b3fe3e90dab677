// SPDX-License-Identifier: GPL-3.0-or-later
// The serial driver as the device link uses it: a list of the serial ports,
// opening the adapter by its USB description or by a device path, the line
// settings, the number of received bytes waiting, a read that takes exactly
// what waits without blocking, a write, and a wait for received bytes with a
// time limit. Every call returns a status, SERIAL_OK on success.
//
// Backends: the kernel's serial driver (posix_serial.cpp; a pseudo-terminal
// works as well as a USB adapter) and InProcessSerial (inprocess_serial.h),
// which joins the link to a simulated unit inside the process.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

constexpr int32_t SERIAL_OK = 0;
constexpr int32_t SERIAL_INVALID_HANDLE = 1;
constexpr int32_t SERIAL_DEVICE_NOT_FOUND = 2;
constexpr int32_t SERIAL_DEVICE_NOT_OPENED = 3;
constexpr int32_t SERIAL_IO_ERROR = 4;
constexpr int32_t SERIAL_INVALID_PARAMETER = 6;
constexpr int32_t SERIAL_NOT_SUPPORTED = 17;
// The device is there but the user may not open it (EACCES).
constexpr int32_t SERIAL_ACCESS_DENIED = 18;

constexpr int32_t SERIAL_FLOW_NONE = 0;
constexpr int32_t SERIAL_BITS_8 = 8;
constexpr int32_t SERIAL_STOP_BITS_1 = 0;
constexpr int32_t SERIAL_PARITY_NONE = 0;

// How the adapter's latency was shortened: its timer written (the FTDI
// driver's latency_timer attribute, which only root may write), the driver's
// low-latency flag (the port's owner may set it; the driver then uses 1 ms),
// or not at all (a port with neither, such as a pseudo-terminal).
enum class LatencyRoute { None, Timer, LowLatencyFlag };
struct LatencySetting {
    LatencyRoute route = LatencyRoute::None;
    uint32_t ms = 0;  // the timer now in force
};

// One open serial device. Closing happens in the destructor (or close()).
class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual int32_t setFlowControl(int32_t mode) = 0;
    virtual int32_t setDataCharacteristics(int32_t dataBits, int32_t stopBits, int32_t parity) = 0;
    virtual int32_t setBaudRate(uint32_t baud) = 0;
    // Milliseconds the adapter may hold received bytes before passing them on.
    virtual int32_t setLatencyTimer(uint8_t ms) = 0;
    // What the last setLatencyTimer achieved.
    virtual LatencySetting latencyInEffect() const { return {}; }
    // Bytes received and not yet read; bytes not yet sent and line events
    // are not counted by these backends (0).
    virtual int32_t getStatus(uint32_t& rxQueue, uint32_t& txQueue, uint32_t& events) = 0;
    // Reads at most count bytes of those waiting; never blocks. got = bytes read.
    virtual int32_t read(uint8_t* buf, uint32_t count, uint32_t& got) = 0;
    // Writes the whole buffer (a request frame); written = bytes handed on.
    virtual int32_t write(const uint8_t* buf, uint32_t count, uint32_t& written) = 0;
    // Returns as soon as received bytes wait (true), or after limitMs (false).
    virtual bool waitReadable(uint32_t limitMs) = 0;
    virtual int32_t close() = 0;
    // The device's path ("/dev/ttyUSB0"), for messages.
    virtual std::string path() const = 0;
};

struct SerialDeviceInfo {
    std::string path;         // e.g. /dev/ttyUSB0
    std::string description;  // the USB product string, "" when not a USB device
};

class SerialSystem {
public:
    virtual ~SerialSystem() = default;
    // Builds the list of serial ports; count = how many.
    virtual int32_t createDeviceList(uint32_t& count) = 0;
    // The list as built by the last createDeviceList.
    virtual std::vector<SerialDeviceInfo> deviceList() = 0;
    // Opens the first port of the list the last createDeviceList built whose
    // USB description is exactly description.
    virtual int32_t openByDescription(const std::string& description, std::unique_ptr<SerialPort>& port) = 0;
    // Opens the device at path (a tty, a pseudo-terminal, or a link to one).
    virtual int32_t openByPath(const std::string& path, std::unique_ptr<SerialPort>& port) = 0;
    // What went wrong in the last failed call, for the user ("" when the
    // adapter simply was not there), e.g. "/dev/ttyUSB0: Permission denied".
    virtual std::string lastProblem() = 0;
    // The ways the last openByDescription looked for the adapter and what
    // each found, when it found none ("" when the search is the one list of
    // ports by description).
    virtual std::string searchReport() { return {}; }
    // The user's way to a port this system refused (denied) or did not
    // show, for the end of the error (serial.cpp: the kernel driver's).
    virtual std::string accessAdvice(bool denied);
};

// The udev rule installed with the program that lets the user at the desk
// open the adapter on Linux.
constexpr const char* SERIAL_ACCESS_RULE = "/usr/lib/udev/rules.d/70-zor-read.rules";

// The process-wide driver: the kernel's unless a test installed another.
SerialSystem& serial();
void setSerial(SerialSystem* s);  // nullptr: the system's driver
// The kernel's serial driver with the usual /sys and /dev.
SerialSystem& systemSerial();
// The kernel's driver with other roots for the sysfs tree and the device
// folder (tests build a fake tree around a pseudo-terminal).
std::unique_ptr<SerialSystem> makeSystemSerial(const std::string& sysRoot, const std::string& devRoot);

}  // namespace platform
