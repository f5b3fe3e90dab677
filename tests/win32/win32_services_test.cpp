// SPDX-License-Identifier: GPL-3.0-or-later
// The other Windows services: the viewer's command line and the launch,
// Winsock datagrams on loopback, the console's Ctrl-C, the clock.
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/process.h"
#include "platform/udp.h"
#include "platform/win32/command_line.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(Win32Process, TheCommandLineIsThePathInQuotesThenTheSwitches) {
    struct Case {
        std::vector<std::string> argv;
        std::wstring want;
    };
    const Case cases[] = {
        // The viewer's line exactly: the path quoted, one space, the switches as they are.
        {{"C:\\Tools\\bin\\Orvane.exe", "-J", "--QAlive=127.0.0.1:52000"},
         L"\"C:\\Tools\\bin\\Orvane.exe\" -J --QAlive=127.0.0.1:52000"},
        {{"C:\\Program Files\\Orvane\\Orvane.exe", "-J", "--QAlive=127.0.0.1:0"},
         L"\"C:\\Program Files\\Orvane\\Orvane.exe\" -J --QAlive=127.0.0.1:0"},
        {{"C:\\Fl\xC3\xBCge\\Orvane.exe"}, L"\"C:\\Fl\u00FCge\\Orvane.exe\""},
        // Arguments that need it are quoted by the C runtime's rules.
        {{"p.exe", "two words", "", "say \"hi\"", "end\\"}, L"\"p.exe\" \"two words\" \"\" \"say \\\"hi\\\"\" end\\"},
        {{"p.exe", "dir with space\\"}, L"\"p.exe\" \"dir with space\\\\\""},
        // Nothing to start.
        {{}, L""},
        {{""}, L""},
        {{"bad\"name.exe"}, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::win32::commandLine(c.argv), c.want);
}

TEST(Win32Process, StartsAProgramAndRefusesWhatIsNone) {
    platform::ProcessLauncher& p = platform::realProcesses();
    wchar_t sys[MAX_PATH];
    GetSystemDirectoryW(sys, MAX_PATH);
    std::string folder;
    for (wchar_t* c = sys; *c; ++c) folder.push_back(static_cast<char>(*c));
    // A program of the system that ends at once by itself.
    EXPECT_TRUE(p.start({folder + "\\cmd.exe", "/c", "exit 0"}));
    EXPECT_FALSE(p.start({folder + "\\no-such-program.exe", "-J"}));
    EXPECT_FALSE(p.start({folder}));  // a folder
    EXPECT_FALSE(p.start({}));
}

TEST(Win32Udp, DatagramsOnLoopback) {
    platform::UdpNetwork& net = platform::realNetwork();
    ASSERT_TRUE(net.startup());
    std::unique_ptr<platform::UdpSocket> a, b;
    ASSERT_EQ(net.open({platform::IPV4_LOOPBACK, 0}, a), platform::UdpOpenResult::Ok);
    ASSERT_EQ(net.open({platform::IPV4_LOOPBACK, 0}, b), platform::UdpOpenResult::Ok);
    ASSERT_NE(a->localPort(), 0);
    ASSERT_NE(a->localPort(), b->localPort());

    char buf[16];
    platform::UdpAddress from;
    int err = 0;
    EXPECT_EQ(b->receiveFrom(buf, sizeof buf, from, err), 0) << "nothing waits: no wait either";
    EXPECT_FALSE(b->waitReadable(20));

    const std::string line = ">1SF0001,T;0;1;2;$ABCD";
    ASSERT_EQ(a->sendTo(line.data(), line.size(), {platform::IPV4_LOOPBACK, b->localPort()}),
              static_cast<long>(line.size()));
    ASSERT_TRUE(b->waitReadable(2000));
    char big[64];
    EXPECT_EQ(b->receiveFrom(big, sizeof big, from, err), static_cast<long>(line.size()));
    EXPECT_EQ(std::string(big, line.size()), line);
    EXPECT_EQ(from, (platform::UdpAddress{platform::IPV4_LOOPBACK, a->localPort()}));

    // A longer datagram is cut to the buffer, as on POSIX.
    ASSERT_GT(a->sendTo(line.data(), line.size(), {platform::IPV4_LOOPBACK, b->localPort()}), 0);
    ASSERT_TRUE(b->waitReadable(2000));
    EXPECT_EQ(b->receiveFrom(buf, sizeof buf, from, err), static_cast<long>(sizeof buf));
    EXPECT_EQ(std::string(buf, sizeof buf), line.substr(0, sizeof buf));

    // A send to a port nobody holds does not make the next receive an error.
    std::unique_ptr<platform::UdpSocket> gone;
    ASSERT_EQ(net.open({platform::IPV4_LOOPBACK, 0}, gone), platform::UdpOpenResult::Ok);
    const uint16_t closedPort = gone->localPort();
    gone.reset();
    a->sendTo("x", 1, {platform::IPV4_LOOPBACK, closedPort});
    Sleep(20);
    err = 0;
    EXPECT_EQ(a->receiveFrom(buf, sizeof buf, from, err), 0);
    EXPECT_EQ(err, 0);
    a.reset();
    b.reset();
    net.cleanup();
}

TEST(Win32Interrupts, CtrlCIsNotedAndTheExitCodeIsTheSystems) {
    EXPECT_EQ(platform::interruptExitCode(platform::InterruptKind::None), 0);
    EXPECT_EQ(static_cast<unsigned>(platform::interruptExitCode(platform::InterruptKind::Interrupt)), 0xC000013Au);
    EXPECT_EQ(static_cast<unsigned>(platform::interruptExitCode(platform::InterruptKind::Terminate)), 0xC000013Au);
    // --help tells that code, not the POSIX 130 and 143.
    EXPECT_STREQ(platform::interruptExitCodesText().codes, "0xC000013A");
}

TEST(Win32Clock, TicksMoveWithTheSystemsTime) {
    platform::Clock& c = platform::realClock();
    const uint32_t t0 = c.tickMs();
    const ULONGLONG s0 = GetTickCount64();
    c.sleepMs(50);
    const uint32_t elapsed = c.tickMs() - t0;
    EXPECT_GE(elapsed, 45u);
    EXPECT_LE(elapsed, (GetTickCount64() - s0) + 20);
}

}  // namespace
