// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows serial driver: which of its three ways opens the adapter, what
// the error says when none does, and the adapter's driver library, here the
// test double FTD2XX.dll beside this program, joined to the simulated unit.
#include "../link_test_support.h"
#include "ftd2xx_double.h"

#include "jobs/jobs.h"
#include "platform/win32/win32_serial.h"
#include "platform/win32/wide_text.h"
#include "store/sdc_fat.h"

#include <algorithm>
#include <sstream>
#include <windows.h>

namespace {

// COM ports as a test lists them: each opens onto the simulated unit's
// in-process driver, or fails as told.
class FakeComPorts : public platform::win32::ComPorts {
public:
    // The unit is held by reference, so it has to outlive this object; every port that opens here
    // is the unit's own, whatever COM name was asked for.
    explicit FakeComPorts(platform::InProcessSerial& unit) : unit_(unit) {}
    // On failure only the problem text is set and the caller's list is left as it was. On success
    // the list is replaced, not added to.
    bool list(std::vector<platform::SerialDeviceInfo>& out, std::string& problem) override {
        if (listFails) {
            problem = "the system's list of serial ports: failed";
            return false;
        }
        out = ports;
        return true;
    }
    // The checks run in a fixed order: busy first, then the listed ports, then the named one. So a
    // port can be in the list and still refuse to open, which the busy test relies on.
    int32_t open(const std::string& name, std::unique_ptr<platform::SerialPort>& port, std::string& problem) override {
        // Noted before any check, so failed attempts count too: the case that asks for COM9
        // expects {"COM9"} here although nothing opens.
        opened.push_back(name);
        if (name == busy) {
            problem = name + ": in use by another program";
            return platform::SERIAL_DEVICE_NOT_OPENED;
        }
        for (const auto& p : ports)
            if (p.path == name) return unit_.openByPath(unit_.portPath, port);
        if (name == named) return unit_.openByPath(unit_.portPath, port);
        problem = name + ": no such port";
        return platform::SERIAL_DEVICE_NOT_FOUND;
    }
    std::vector<platform::SerialDeviceInfo> ports;
    std::string named;  // a port that opens though the list does not show it
    std::string busy;
    bool listFails = false;
    std::vector<std::string> opened;

private:
    platform::InProcessSerial& unit_;
};

// The double's exports, found as the backend finds them.
struct DoubleLibrary {
    // Windows keeps one copy of a loaded library per process, so a driver that loads the same name
    // gets this copy, and hooks bound here are the ones it meets. An export that is not found
    // leaves its pointer null, which SetUp tests through bind.
    DoubleLibrary() {
        module = LoadLibraryW(L"FTD2XX.dll");
        bind = reinterpret_cast<ZorFtdiBindFn>(entry("ZorFtdiDouble_Bind"));
        log = reinterpret_cast<ZorFtdiLogFn>(entry("ZorFtdiDouble_Log"));
        clearLog = reinterpret_cast<ZorFtdiClearLogFn>(entry("ZorFtdiDouble_ClearLog"));
    }
    void* entry(const char* name) const { return reinterpret_cast<void*>(GetProcAddress(module, name)); }
    // Unbinding comes before FreeLibrary, because bind points into the library. It is null if the
    // load failed.
    ~DoubleLibrary() {
        if (bind) bind(nullptr);
        FreeLibrary(module);
    }
    // Splits the log at its line ends, one recorded call to an entry, in the order made. The tests
    // depend on that order when they compare by index.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        std::istringstream in(log());
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    HMODULE module;
    ZorFtdiBindFn bind = nullptr;
    ZorFtdiLogFn log = nullptr;
    ZorFtdiClearLogFn clearLog = nullptr;
};

// The hooks: the library's handle is a port of the in-process driver.
platform::InProcessSerial* hookedUnit = nullptr;
platform::SerialPort* portOf(void* h) { return static_cast<platform::SerialPort*>(h); }
// The lambdas capture nothing and ctx stays null, so count and open reach the unit through
// hookedUnit, which SetUp has to set first. The remaining hooks need only the port handle they are
// given.
ZorFtdiHooks unitHooks() {
    ZorFtdiHooks h{};
    h.ctx = nullptr;
    h.count = [](void*, DWORD* n) -> ULONG {
        uint32_t c = 0;
        int32_t st = hookedUnit->createDeviceList(c);
        *n = c;
        return static_cast<ULONG>(st);
    };
    // Ownership leaves the unique_ptr here and travels as a bare handle; the close hook is what
    // deletes it. If the open yields no port, the handle is null.
    h.open = [](void*, const char* description, void** port) -> ULONG {
        std::unique_ptr<platform::SerialPort> p;
        int32_t st = hookedUnit->openByDescription(description, p);
        *port = p.release();
        return static_cast<ULONG>(st);
    };
    h.flow = [](void* p, USHORT mode) -> ULONG { return static_cast<ULONG>(portOf(p)->setFlowControl(mode)); };
    h.data = [](void* p, UCHAR bits, UCHAR stop, UCHAR parity) -> ULONG {
        return static_cast<ULONG>(portOf(p)->setDataCharacteristics(bits, stop, parity));
    };
    h.baud = [](void* p, ULONG baud) -> ULONG { return static_cast<ULONG>(portOf(p)->setBaudRate(baud)); };
    h.latency = [](void* p, UCHAR ms) -> ULONG { return static_cast<ULONG>(portOf(p)->setLatencyTimer(ms)); };
    // The unit reports three values, but the library's caller gets just the first, the bytes
    // waiting to be read.
    h.status = [](void* p, DWORD* rx) -> ULONG {
        uint32_t r = 0, t = 0, e = 0;
        int32_t st = portOf(p)->getStatus(r, t, e);
        *rx = r;
        return static_cast<ULONG>(st);
    };
    // The count starts at 0 and is handed back whatever the status, so a failed read does not
    // leave the caller with an unset value.
    h.read = [](void* p, void* buf, DWORD count, DWORD* got) -> ULONG {
        uint32_t n = 0;
        int32_t st = portOf(p)->read(static_cast<uint8_t*>(buf), count, n);
        *got = n;
        return static_cast<ULONG>(st);
    };
    h.write = [](void* p, const void* buf, DWORD count, DWORD* written) -> ULONG {
        uint32_t n = 0;
        int32_t st = portOf(p)->write(static_cast<const uint8_t*>(buf), count, n);
        *written = n;
        return static_cast<ULONG>(st);
    };
    // The status is taken before the delete, since the port is gone afterwards. The handle must
    // not be used again.
    h.close = [](void* p) -> ULONG {
        int32_t st = portOf(p)->close();
        delete portOf(p);
        return static_cast<ULONG>(st);
    };
    return h;
}

class WindowsSerial : public LinkFixture {
protected:
    // The base runs first because the hooks and the fake ports are both tied to its serial().
    // Clearing the log makes calls() start with what the test itself causes.
    void SetUp() override {
        LinkFixture::SetUp();
        ASSERT_NE(lib.bind, nullptr) << "FTD2XX.dll (the test double) is not beside the test program";
        hookedUnit = &serial();
        lib.clearLog();
        com = std::make_unique<FakeComPorts>(serial());
    }
    // The order matters: the link closes its port while the driver that opened it still exists,
    // and the unit's own serial is installed again before the driver is destroyed, so the
    // installed pointer never dangles here.
    void TearDown() override {
        app.link->closeAdapter();
        platform::setSerial(&serial());
        driver.reset();
        lib.bind(nullptr);
        LinkFixture::TearDown();
    }
    // The Windows driver with a library of that name, installed.
    void useDriver(const wchar_t* library) {
        // The driver is handed the fake ports by reference, so com has to exist before this and
        // stay until the driver is gone.
        driver = platform::win32::makeWindowsSerial(library, *com);
        platform::setSerial(driver.get());
    }
    int32_t update() { return runJobBody(TaskUpdate); }

    // Members are destroyed in reverse order: the driver goes first, then the COM ports it was
    // given, and the library last.
    DoubleLibrary lib;
    std::unique_ptr<FakeComPorts> com;
    std::unique_ptr<platform::SerialSystem> driver;
};

const platform::SerialDeviceInfo ADAPTER_COM{"COM7", "FT232R USB UART"};
// The cases list this port ahead of the adapter, so a driver that took the first port instead of
// matching the description would open COM1 and fail.
const platform::SerialDeviceInfo OTHER_COM{"COM1", "Communications Port"};

TEST_F(WindowsSerial, TheThreeWaysInTheirOrder) {
    struct Case {
        const char* what;
        const wchar_t* library;  // the double, or a name that is nowhere
        // False binds no hooks: the double still loads and answers, but has no unit behind it.
        bool libraryFindsIt;
        std::vector<platform::SerialDeviceInfo> ports;
        std::string named;        // [Adapter] Port / --port
        std::string wantPath;     // "" when nothing opens
        std::vector<std::string> wantOpened;  // the COM ports tried
        std::vector<std::string> wantInHelp;  // parts of the error's text
    };
    const Case cases[] = {
        {"a named COM port is opened, the library is not asked", L"FTD2XX.dll", true, {ADAPTER_COM}, "COM7", "COM7",
         {"COM7"}, {}},
        {"the library that finds the adapter comes first", L"FTD2XX.dll", true, {ADAPTER_COM}, "",
         "FTD2XX.dll: FT232R USB UART", {}, {}},
        {"no library: the COM port the bus describes as the adapter", L"no-such-library.dll", false,
         {OTHER_COM, ADAPTER_COM}, "", "COM7", {"COM7"}, {}},
        {"the library finds none: the COM port", L"FTD2XX.dll", false, {OTHER_COM, ADAPTER_COM}, "", "COM7", {"COM7"}, {}},
        {"nothing anywhere: the error names the three ways", L"no-such-library.dll", false, {OTHER_COM}, "", "", {},
         {"No FT232R adapter found", "no port named by --port or [Adapter] Port", "FTD2XX.dll not installed",
          "no COM port described \"FT232R USB UART\""}},
        {"the library answers but finds none", L"FTD2XX.dll", false, {}, "", "", {},
         {"FTD2XX.dll found no adapter \"FT232R USB UART\"", "no COM port described"}},
        {"a named port that is not there", L"FTD2XX.dll", true, {}, "COM9", "", {"COM9"},
         {"COM9: no such port", "--port or [Adapter] Port"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.link->closeAdapter();
        com->ports = c.ports;
        com->opened.clear();
        // The fake opens a named port only where the case expects success. For COM9 wantPath is
        // empty, so named stays empty and the open ends in "no such port".
        com->named = c.wantPath.empty() ? "" : c.named;
        ZorFtdiHooks hooks = unitHooks();
        lib.bind(c.libraryFindsIt ? &hooks : nullptr);
        lib.clearLog();
        useDriver(c.library);
        app.adapterPortOverride = c.named;
        prompter.boxes.clear();
        const zor::AdapterResult rv = app.link->openAdapter(c.named);
        if (c.wantPath.empty()) {
            EXPECT_EQ(rv, zor::AdapterResult::NotOpened);
            const std::string help = app.link->openHelp();
            for (const std::string& part : c.wantInHelp) EXPECT_NE(help.find(part), std::string::npos) << help;
            // dialout is the Linux group that grants access to serial ports, advice that has no
            // place in the Windows text.
            EXPECT_EQ(help.find("dialout"), std::string::npos) << help;
        } else {
            ASSERT_EQ(rv, zor::AdapterResult::Ok);
            EXPECT_TRUE(serial().isOpen());
            const std::vector<std::string> calls = lib.calls();
            const bool libraryOpened = c.libraryFindsIt && std::find(calls.begin(), calls.end(),
                                                                     "FT_OpenEx FT232R USB UART 2") != calls.end();
            // rfind with position 0 is a "starts with" test: true for "FTD2XX.dll: FT232R USB
            // UART", false for "COM7". So the log must show the library's open exactly when the
            // library was the expected way.
            EXPECT_EQ(libraryOpened, c.wantPath.rfind("FTD2XX.dll", 0) == 0);
        }
        // The whole list is compared, so an empty expectation also proves that no COM port was
        // tried.
        EXPECT_EQ(com->opened, c.wantOpened);
        // A named port never loads or asks the library.
        if (!c.named.empty()) {
            EXPECT_TRUE(lib.calls().empty());
        }
        app.link->closeAdapter();
        driver.reset();
        platform::setSerial(&serial());
    }
}

TEST_F(WindowsSerial, APortThatIsBusyIsReportedAsSuch) {
    useDriver(L"no-such-library.dll");
    // The port has to be listed with the adapter's description, or the driver would have no reason
    // to try it and the busy answer would never arise.
    com->ports = {ADAPTER_COM};
    com->busy = "COM7";
    EXPECT_EQ(app.link->openAdapter(""), zor::AdapterResult::NotOpened);
    const std::string help = app.link->openHelp();
    EXPECT_NE(help.find("COM7: in use by another program"), std::string::npos) << help;
}

// The system's own COM ports: a name that is no port says so, rather than
// blaming another program.
TEST(WindowsComPorts, ANameThatIsNoPortIsToldApartFromABusyPort) {
    struct Case {
        std::string name;
        int32_t result;
        const char* says;
    };
    wchar_t windowsFolder[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryW(windowsFolder, MAX_PATH), 0u);
    // The Windows folder is a path that exists but is no port, so it gives "not opened"; COM250
    // stands for a port that is absent and gives "not found".
    const Case cases[] = {
        {platform::win32::narrow(windowsFolder), platform::SERIAL_DEVICE_NOT_OPENED, ": not a serial port"},
        {"COM250", platform::SERIAL_DEVICE_NOT_FOUND, ": no such port"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<platform::SerialPort> port;
        std::string problem;
        EXPECT_EQ(platform::win32::systemComPorts().open(c.name, port, problem), c.result) << c.name;
        EXPECT_EQ(problem, c.name + c.says);
        EXPECT_EQ(port, nullptr);
    }
}

TEST_F(WindowsSerial, TheListFailsOnlyWhenNeitherWayCanList) {
    useDriver(L"no-such-library.dll");
    com->listFails = true;
    EXPECT_EQ(app.link->openAdapter(""), zor::AdapterResult::ListFailed);
    // listFails stays true from here on, so the Ok below can come only from the library's way.
    driver.reset();
    ZorFtdiHooks hooks = unitHooks();
    lib.bind(&hooks);
    useDriver(L"FTD2XX.dll");
    EXPECT_EQ(app.link->openAdapter(""), zor::AdapterResult::Ok);  // the library listed
}

TEST_F(WindowsSerial, AnUpdateThroughTheLibraryReadsTheWholeCard) {
    ZorFtdiHooks hooks = unitHooks();
    lib.bind(&hooks);
    useDriver(L"FTD2XX.dll");
    ASSERT_EQ(update(), 0);
    // The card as the unit holds it: every Telemetry entry.
    const auto& want = vantrel::demoCard().content.areas[CAT_TELEMETRY].current;
    // Asserted rather than expected, because the loop below uses want.size() to index the card's
    // entries.
    ASSERT_EQ(getCntFAT(card().fatArea[CAT_TELEMETRY]), want.size());
    for (uint32_t i = 0; i < want.size(); ++i) EXPECT_EQ(getLenFAT(card().fatArea[CAT_TELEMETRY], i), want[i].length());
    // The line as the library was told to set it, in this order, before any traffic.
    const std::vector<std::string> calls = lib.calls();
    // The baud rate is set twice, 38400 and then 250000; the later one is what the unit's line
    // must hold afterwards.
    const std::vector<std::string> opening = {
        "FT_CreateDeviceInfoList",      "FT_OpenEx FT232R USB UART 2", "FT_SetFlowControl 0 0 0",
        "FT_SetDataCharacteristics 8 0 0", "FT_SetBaudRate 38400",    "FT_SetBaudRate 250000",
        "FT_SetLatencyTimer 5"};
    // Guards the range below, which would run past the end of a shorter log, and shows that
    // traffic followed the setup.
    ASSERT_GT(calls.size(), opening.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + opening.size()), opening);
    EXPECT_EQ(serial().line.baud, 250000u);
    EXPECT_EQ(serial().line.latencyMs, 5u);
    // Reads ask only for what the status query reported (at most the 260-byte chunk).
    size_t reads = 0;
    // Starting after the opening calls keeps i - 1 a valid index.
    for (size_t i = opening.size(); i < calls.size(); ++i) {
        if (calls[i].rfind("FT_Read ", 0) != 0) continue;
        ++reads;
        EXPECT_EQ(calls[i - 1], "FT_GetStatus") << i;
        // "FT_Read " is 8 characters, so "FT_Read 260" leaves "260", which is just within the
        // limit.
        EXPECT_LE(std::stoul(calls[i].substr(8)), 260u);
    }
    // Without this the loop would also pass on a log that holds no reads at all.
    EXPECT_GT(reads, 10u);
    // The next job closes and opens again.
    lib.clearLog();
    // The first update leaves the adapter open, so with the log cleared the first entry has to be
    // the close.
    ASSERT_EQ(update(), 0);
    EXPECT_EQ(lib.calls().at(0), "FT_Close");
    EXPECT_NE(debugLines().end(), std::find(debugLines().begin(), debugLines().end(),
                                            std::string("Adapter latency 5 ms (latency_timer)")));
}

}  // namespace
