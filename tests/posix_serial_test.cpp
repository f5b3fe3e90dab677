// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel's serial driver as the adapter's port, on pseudo-terminals (and
// a sysfs tree of our own making for the search by USB description).
#include "platform/posix/serial_line.h"
#include "platform/posix/serial_os.h"
#include "platform/pseudo_terminal.h"
#include "platform/serial.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::unique_ptr<platform::PseudoTerminal> makePty() {
    std::string why;
    auto pty = platform::openPseudoTerminal(why);
    EXPECT_TRUE(pty) << why;
    return pty;
}

// Waits (briefly, in real time: this is the kernel's driver) until count
// bytes wait in the port.
uint32_t waitForQueued(platform::SerialPort& port, uint32_t count) {
    uint32_t rx = 0, tx, ev;
    for (int i = 0; i < 100; ++i) {
        port.getStatus(rx, tx, ev);
        if (rx >= count) break;
        port.waitReadable(10);
    }
    return rx;
}

TEST(PosixSerial, PseudoTerminalServesAsThePort) {
    auto pty = makePty();
    ASSERT_TRUE(pty);
    std::unique_ptr<platform::SerialPort> port;
    ASSERT_EQ(platform::systemSerial().openByPath(pty->slavePath(), port), platform::SERIAL_OK);
    EXPECT_EQ(port->setFlowControl(platform::SERIAL_FLOW_NONE), platform::SERIAL_OK);
    EXPECT_EQ(port->setDataCharacteristics(8, platform::SERIAL_STOP_BITS_1, platform::SERIAL_PARITY_NONE),
              platform::SERIAL_OK);
    EXPECT_EQ(port->setBaudRate(250000), platform::SERIAL_OK);
    // A pseudo-terminal has no latency timer: refused, and the port stays usable.
    EXPECT_NE(port->setLatencyTimer(5), platform::SERIAL_OK);
    int other = ::open(pty->slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    EXPECT_EQ(platform::posix::lineBaud(other), 250000u);  // exact, not a classic rate
    ::close(other);

    // Every byte value passes unchanged both ways: no line editing, no
    // translation of CR and LF, no flow-control or signal characters.
    std::vector<uint8_t> bytes(300);
    std::iota(bytes.begin(), bytes.end(), 0);
    ASSERT_EQ(pty->write(bytes.data(), bytes.size()), 300);
    EXPECT_EQ(waitForQueued(*port, 300), 300u);
    std::vector<uint8_t> got(400);
    uint32_t n = 0;
    EXPECT_EQ(port->read(got.data(), 300, n), platform::SERIAL_OK);
    EXPECT_EQ(n, 300u);
    got.resize(n);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(port->read(got.data(), 10, n), platform::SERIAL_OK);  // nothing waits: at once, 0 bytes
    EXPECT_EQ(n, 0u);

    uint32_t written = 0;
    EXPECT_EQ(port->write(bytes.data(), 256, written), platform::SERIAL_OK);
    EXPECT_EQ(written, 256u);
    std::vector<uint8_t> back(256);
    size_t have = 0;
    for (int i = 0; i < 100 && have < 256; ++i) {
        pty->waitReadable(10000);
        long r = pty->read(back.data() + have, back.size() - have);
        if (r > 0) have += static_cast<size_t>(r);
    }
    EXPECT_EQ(back, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 256));
}

TEST(PosixSerial, OpenFailuresSayWhy) {
    auto pty = makePty();
    ASSERT_TRUE(pty);
    std::unique_ptr<platform::SerialPort> first, second;
    platform::SerialSystem& drv = platform::systemSerial();
    ASSERT_EQ(drv.openByPath(pty->slavePath(), first), platform::SERIAL_OK);
    EXPECT_EQ(drv.openByPath(pty->slavePath(), second), platform::SERIAL_DEVICE_NOT_OPENED);
    EXPECT_NE(drv.lastProblem().find("in use by another program"), std::string::npos) << drv.lastProblem();
    first.reset();  // closing gives the port free again
    EXPECT_EQ(drv.openByPath(pty->slavePath(), second), platform::SERIAL_OK);

    fs::path file = fs::temp_directory_path() / ("zor-not-a-tty-" + std::to_string(::getpid()));
    std::ofstream(file) << "x";
    std::unique_ptr<platform::SerialPort> port;
    EXPECT_EQ(drv.openByPath(file.string(), port), platform::SERIAL_DEVICE_NOT_OPENED);
    EXPECT_NE(drv.lastProblem().find("not a serial device"), std::string::npos);
    fs::remove(file);
    EXPECT_EQ(drv.openByPath("/dev/zor-no-such-port", port), platform::SERIAL_DEVICE_NOT_OPENED);
    EXPECT_EQ(drv.lastProblem(), "/dev/zor-no-such-port: No such file or directory");
    EXPECT_FALSE(port);
}

TEST(PosixSerial, FindsTheAdapterByItsUsbDescription) {
    auto pty = makePty();
    ASSERT_TRUE(pty);
    fs::path root = fs::temp_directory_path() / ("zor-sysfs-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path sys = root / "sys", dev = root / "dev";
    // An FTDI adapter below a USB device, a serial port without a USB
    // device, and a virtual console without any device.
    fs::path usbDev = sys / "devices/pci0/usb1/1-2";
    fs::path port = usbDev / "1-2:1.0/ttyUSB0";
    fs::create_directories(port);
    std::ofstream(usbDev / "product") << "FT232R USB UART\n";
    std::ofstream(port / "latency_timer") << "16\n";
    fs::create_directories(sys / "devices/platform/serial8250/tty/ttyS0");
    fs::create_directories(sys / "class/tty/ttyUSB0");
    fs::create_directories(sys / "class/tty/ttyS0");
    fs::create_directories(sys / "class/tty/tty1");
    fs::create_directory_symlink(port, sys / "class/tty/ttyUSB0/device");
    fs::create_directory_symlink(sys / "devices/platform/serial8250", sys / "class/tty/ttyS0/device");
    fs::create_directories(dev);
    fs::create_symlink(pty->slavePath(), dev / "ttyUSB0");

    auto drv = platform::makeSystemSerial(sys.string(), dev.string());
    uint32_t count = 0;
    ASSERT_EQ(drv->createDeviceList(count), platform::SERIAL_OK);
    EXPECT_EQ(count, 2u);
    std::map<std::string, std::string> found;
    for (const auto& d : drv->deviceList()) found[d.path] = d.description;
    EXPECT_EQ(found[(dev / "ttyUSB0").string()], "FT232R USB UART");
    EXPECT_EQ(found[(dev / "ttyS0").string()], "");

    std::unique_ptr<platform::SerialPort> p;
    ASSERT_EQ(drv->openByDescription("FT232R USB UART", p), platform::SERIAL_OK);
    EXPECT_EQ(p->path(), (dev / "ttyUSB0").string());
    EXPECT_EQ(p->setLatencyTimer(5), platform::SERIAL_OK);
    std::string latency;
    std::ifstream(port / "latency_timer") >> latency;
    EXPECT_EQ(latency, "5");
    p.reset();

    EXPECT_EQ(drv->openByDescription("Some Other UART", p), platform::SERIAL_DEVICE_NOT_FOUND);
    EXPECT_EQ(drv->lastProblem(), "");  // nothing there: the help says "no adapter found"

    // The adapter is there but cannot be opened: the problem names it.
    fs::remove(dev / "ttyUSB0");
    EXPECT_EQ(drv->openByDescription("FT232R USB UART", p), platform::SERIAL_DEVICE_NOT_OPENED);
    EXPECT_NE(drv->lastProblem().find("ttyUSB0"), std::string::npos);

    auto noSys = platform::makeSystemSerial((root / "none").string(), dev.string());
    EXPECT_NE(noSys->createDeviceList(count), platform::SERIAL_OK);
    fs::remove_all(root);
}

TEST(PosixSerial, WaitEndsAtItsLimitAlsoAfterAHangUp) {
    auto pty = makePty();
    ASSERT_TRUE(pty);
    std::unique_ptr<platform::SerialPort> port;
    ASSERT_EQ(platform::systemSerial().openByPath(pty->slavePath(), port), platform::SERIAL_OK);
    using clk = std::chrono::steady_clock;
    auto t0 = clk::now();
    EXPECT_FALSE(port->waitReadable(10));
    EXPECT_GE(clk::now() - t0, std::chrono::milliseconds(9));

    pty.reset();  // the far end goes away: the port hangs up
    t0 = clk::now();
    EXPECT_FALSE(port->waitReadable(20));
    EXPECT_GE(clk::now() - t0, std::chrono::milliseconds(19));  // the limit, not a spin
    uint32_t rx = 0, tx, ev;
    port->getStatus(rx, tx, ev);
    EXPECT_EQ(rx, 0u);
}

}  // namespace

namespace {

// The system's answers a test wants: the open refused, the latency_timer
// attribute written or refused, the serial flags readable and settable or not.
class FakeOs : public platform::posix::SerialOs {
public:
    int openResult = 0;  // -errno to refuse the open; 0: the real open
    int attributeResult = 0, getResult = 0, setResult = 0;
    int flags = 0x10;  // some flag the driver has set already
    std::vector<std::string> calls;

    int openDevice(const std::string& path) override {
        return openResult < 0 ? openResult : platform::posix::SerialOs::openDevice(path);
    }
    int writeAttribute(const std::string& path, const std::string& text) override {
        calls.push_back("write " + fs::path(path).filename().string() + " " + text);
        return attributeResult;
    }
    int getSerialFlags(int, int& f) override {
        calls.push_back("get flags");
        f = flags;
        return getResult;
    }
    int setSerialFlags(int, int f) override {
        calls.push_back("set flags");
        if (setResult == 0) flags = f;
        return setResult;
    }
};

// A sysfs tree in which the pseudo-terminal's tty has a device folder, so
// that the port has a latency_timer attribute to write.
struct FakeFtdiTree {
    explicit FakeFtdiTree(const std::string& ptyPath) {
        root = fs::temp_directory_path() / ("zor-ftdi-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "class/tty" / fs::path(ptyPath).filename() / "device");
    }
    ~FakeFtdiTree() { fs::remove_all(root); }
    fs::path root;
};

}  // namespace

// The timer through sysfs when the attribute can be written; else the
// driver's low-latency flag (1 ms), keeping the flags already set; else
// nothing, and the port stays usable.
TEST(PosixSerial, LatencyByTheTimerElseByTheLowLatencyFlag) {
    struct Case {
        const char* what;
        int attributeResult, getResult, setResult;
        int32_t status;
        platform::LatencyRoute route;
        uint32_t ms;
        std::vector<std::string> calls;
    };
    const std::string write5 = "write latency_timer 5\n";
    const Case cases[] = {
        {"the attribute is writable (root)", 0, 0, 0, platform::SERIAL_OK, platform::LatencyRoute::Timer, 5, {write5}},
        {"only root may write it: the flag", -EACCES, 0, 0, platform::SERIAL_OK, platform::LatencyRoute::LowLatencyFlag,
         1, {write5, "get flags", "set flags"}},
        {"no flags on this port (a pseudo-terminal)", -EACCES, -ENOTTY, 0, platform::SERIAL_NOT_SUPPORTED,
         platform::LatencyRoute::None, 0, {write5, "get flags"}},
        {"the flag refused", -EACCES, 0, -EPERM, platform::SERIAL_NOT_SUPPORTED, platform::LatencyRoute::None, 0,
         {write5, "get flags", "set flags"}},
    };
    auto pty = makePty();
    ASSERT_TRUE(pty);
    FakeFtdiTree tree(pty->slavePath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeOs os;
        os.attributeResult = c.attributeResult;
        os.getResult = c.getResult;
        os.setResult = c.setResult;
        auto drv = platform::posix::makeSystemSerial(tree.root.string(), "/dev", os);
        std::unique_ptr<platform::SerialPort> port;
        ASSERT_EQ(drv->openByPath(pty->slavePath(), port), platform::SERIAL_OK);
        EXPECT_EQ(port->setLatencyTimer(5), c.status);
        EXPECT_EQ(port->latencyInEffect().route, c.route);
        EXPECT_EQ(port->latencyInEffect().ms, c.ms);
        EXPECT_EQ(os.calls, c.calls);
        if (c.route == platform::LatencyRoute::LowLatencyFlag) {
            EXPECT_EQ(os.flags, 0x10 | platform::posix::LOW_LATENCY_FLAG);
        }
        uint32_t written = 0;
        EXPECT_EQ(port->write(reinterpret_cast<const uint8_t*>("x"), 1, written), platform::SERIAL_OK);
    }
}

// A port the user may not open: the open says so (its own status), by path
// and by description.
TEST(PosixSerial, RefusedOpenIsAccessDenied) {
    FakeOs os;
    os.openResult = -EACCES;
    auto drv = platform::posix::makeSystemSerial("/nonexistent", "/dev", os);
    std::unique_ptr<platform::SerialPort> port;
    EXPECT_EQ(drv->openByPath("/dev/ttyUSB0", port), platform::SERIAL_ACCESS_DENIED);
    EXPECT_EQ(drv->lastProblem(), "/dev/ttyUSB0: Permission denied");
    EXPECT_FALSE(port);
}
