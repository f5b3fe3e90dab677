// The kernel's serial driver as the adapter's port, on pseudo-terminals (and
// a sysfs tree of our own making for the search by USB description).
#include "platform/posix/serial_line.h"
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
