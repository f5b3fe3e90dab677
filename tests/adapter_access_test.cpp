// SPDX-License-Identifier: GPL-3.0-or-later
// The adapter on the kernel's driver with the system's answers scripted: the
// debug line that says how the latency was shortened, and the help when the
// user may not open the port.
#include "test_support.h"

#include "jobs/open_link.h"
#include "platform/posix/serial_os.h"
#include "platform/pseudo_terminal.h"

#include <cerrno>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Failures are scripted per call, while a successful open goes through to the real openDevice, so
// the driver works on a genuine tty. writeAttribute only reports its result and writes nothing.
class ScriptedOs : public platform::posix::SerialOs {
public:
    // 0 is success and a negative value is a negated errno, such as -EACCES.
    int openResult = 0, attributeResult = 0, flagsResult = 0;
    int openDevice(const std::string& path) override {
        return openResult < 0 ? openResult : platform::posix::SerialOs::openDevice(path);
    }
    int writeAttribute(const std::string&, const std::string&) override { return attributeResult; }
    int getSerialFlags(int, int& f) override {
        f = 0;
        return flagsResult;
    }
    int setSerialFlags(int, int) override { return flagsResult; }
};

class AdapterAccess : public ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        std::string why;
        pty = platform::openPseudoTerminal(why);
        ASSERT_TRUE(pty) << why;
        // The tty has a device folder in this sysfs tree, so it has a latency_timer.
        sys = fs::temp_directory_path() / ("zor-access-" + std::to_string(::getpid()));
        // The folder takes the last part of the slave's path: /dev/pts/5 gives class/tty/5/device.
        fs::create_directories(sys / "class/tty" / fs::path(pty->slavePath()).filename() / "device");
        testContext().adapterPortOverride = pty->slavePath();
    }
    // The adapter is closed while its driver is still installed, and the driver is uninstalled
    // before the fixture's members, drv among them, are destroyed.
    void TearDown() override {
        testLink().closeAdapter();
        platform::setSerial(nullptr);
        fs::remove_all(sys);
        ProcessFixture::TearDown();
    }
    // Assigning drv destroys the driver of an earlier call, so a test that opens twice closes the
    // adapter in between.
    int32_t openWith(ScriptedOs& os) {
        drv = platform::posix::makeSystemSerial(sys.string(), "/dev", os);
        platform::setSerial(drv.get());
        return openLink(app);
    }
    std::vector<std::string> latencyLines() {
        std::vector<std::string> out;
        for (const std::string& l : debugLines())
            if (l.rfind("Adapter latency", 0) == 0) out.push_back(l);
        return out;
    }

    std::unique_ptr<platform::PseudoTerminal> pty;
    fs::path sys;
    std::unique_ptr<platform::SerialSystem> drv;
};

TEST_F(AdapterAccess, DebugLineSaysWhichLatencyTookEffect) {
    struct Case {
        const char* what;
        int attributeResult, flagsResult;
        std::vector<std::string> lines;
    };
    // The flag only counts once the timer was refused. With neither available there is no latency
    // line, yet the open must still succeed, as the loop asserts for all three cases.
    const Case cases[] = {
        {"timer written", 0, 0, {"Adapter latency 5 ms (latency_timer)"}},
        {"timer refused, flag set", -EACCES, 0, {"Adapter latency 1 ms (low-latency flag)"}},
        {"neither", -ENOENT, -ENOTTY, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, latencyLines() would also return the line of the case before.
        window.lines.clear();
        ScriptedOs os;
        os.attributeResult = c.attributeResult;
        os.flagsResult = c.flagsResult;
        ASSERT_EQ(openWith(os), 0);
        EXPECT_EQ(latencyLines(), c.lines);
        testLink().closeAdapter();
    }
}

TEST_F(AdapterAccess, RefusedPortNamesTheDeviceTheRuleAndTheGroup) {
    ScriptedOs os;
    os.openResult = -EACCES;
    EXPECT_EQ(openWith(os), 1);  // the box was cancelled
    std::string help = testLink().openHelp();
    // The parts are looked for one by one, so the wording and order around them may change freely.
    // The first part ties the system's error text to the path that was tried.
    for (const std::string& part : {pty->slavePath() + ": Permission denied", std::string(ADAPTER_UDEV_RULE),
                                    std::string("dialout")})
        EXPECT_NE(help.find(part), std::string::npos) << part << " in: " << help;
}

}  // namespace
