// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/win32_serial.h"

#include "platform/clock.h"
#include "platform/win32/d2xx.h"
#include "platform/win32/wide_text.h"

#include <mutex>
#include <windows.h>
#include <mmsystem.h>
#include <devpropdef.h>
#include <setupapi.h>

namespace platform {
namespace win32 {
namespace {

constexpr const wchar_t* D2XX_LIBRARY = L"FTD2XX.dll";
constexpr const char* D2XX_NAME = "FTD2XX.dll";

// Waits until ready() or limitMs. Neither the library nor a COM port opened
// for plain reads tells when a byte arrives, so the wait looks every
// millisecond (the system timer is asked for that resolution while a port is
// open). With a test's clock installed the time passes on that clock.
bool waitUntil(const std::function<bool()>& ready, uint32_t limitMs) {
    Clock& c = clock();
    if (&c != &realClock()) return c.waitFor(ready, limitMs);
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (ready()) return true;
        if (GetTickCount64() - start >= limitMs) return false;
        Sleep(1);
    }
}

// The system timer at 1 ms while a port is open, so the wait above and the
// link's short waits are not stretched to the default 15.6 ms tick.
class FineTimer {
public:
    FineTimer() {
        TIMECAPS caps;
        if (timeGetDevCaps(&caps, sizeof caps) == MMSYSERR_NOERROR) period_ = caps.wPeriodMin > 1 ? caps.wPeriodMin : 1;
        if (period_ && timeBeginPeriod(period_) != TIMERR_NOERROR) period_ = 0;
    }
    ~FineTimer() {
        if (period_) timeEndPeriod(period_);
    }
    FineTimer(const FineTimer&) = delete;
    FineTimer& operator=(const FineTimer&) = delete;

private:
    UINT period_ = 0;
};

// ---- the adapter's driver library ----

class D2xxPort : public SerialPort {
public:
    D2xxPort(const d2xx::Api& api, d2xx::Handle h, std::string description)
        : api_(api), h_(h), description_(std::move(description)) {}
    ~D2xxPort() override { close(); }

    int32_t setFlowControl(int32_t mode) override {
        if (!h_) return SERIAL_INVALID_HANDLE;
        return static_cast<int32_t>(api_.setFlowControl(h_, static_cast<USHORT>(mode), 0, 0));
    }
    int32_t setDataCharacteristics(int32_t dataBits, int32_t stopBits, int32_t parity) override {
        if (!h_) return SERIAL_INVALID_HANDLE;
        return static_cast<int32_t>(api_.setDataCharacteristics(h_, static_cast<UCHAR>(dataBits),
                                                                 static_cast<UCHAR>(stopBits), static_cast<UCHAR>(parity)));
    }
    int32_t setBaudRate(uint32_t baud) override {
        if (!h_) return SERIAL_INVALID_HANDLE;
        return static_cast<int32_t>(api_.setBaudRate(h_, baud));
    }
    int32_t setLatencyTimer(uint8_t ms) override {
        if (!h_) return SERIAL_INVALID_HANDLE;
        d2xx::Status st = api_.setLatencyTimer(h_, ms);
        latency_ = st == d2xx::OK ? LatencySetting{LatencyRoute::Timer, ms} : LatencySetting{};
        return static_cast<int32_t>(st);
    }
    LatencySetting latencyInEffect() const override { return latency_; }
    int32_t getStatus(uint32_t& rxQueue, uint32_t& txQueue, uint32_t& events) override {
        rxQueue = txQueue = events = 0;
        if (!h_) return SERIAL_INVALID_HANDLE;
        DWORD rx = 0, tx = 0, ev = 0;
        d2xx::Status st = api_.getStatus(h_, &rx, &tx, &ev);
        if (st != d2xx::OK) return static_cast<int32_t>(st);
        rxQueue = rx;
        txQueue = tx;
        events = ev;
        return SERIAL_OK;
    }
    int32_t read(uint8_t* buf, uint32_t count, uint32_t& got) override {
        got = 0;
        if (!h_) return SERIAL_INVALID_HANDLE;
        if (count == 0) return SERIAL_OK;
        DWORD n = 0;
        d2xx::Status st = api_.read(h_, buf, count, &n);
        got = n > count ? count : n;
        return static_cast<int32_t>(st);
    }
    int32_t write(const uint8_t* buf, uint32_t count, uint32_t& written) override {
        written = 0;
        if (!h_) return SERIAL_INVALID_HANDLE;
        DWORD n = 0;
        d2xx::Status st = api_.write(h_, const_cast<uint8_t*>(buf), count, &n);
        written = n;
        return static_cast<int32_t>(st);
    }
    bool waitReadable(uint32_t limitMs) override {
        if (!h_) return false;
        return waitUntil(
            [this] {
                DWORD rx = 0, tx = 0, ev = 0;
                return api_.getStatus(h_, &rx, &tx, &ev) == d2xx::OK && rx > 0;
            },
            limitMs);
    }
    int32_t close() override {
        if (!h_) return SERIAL_INVALID_HANDLE;
        api_.close(h_);
        h_ = nullptr;
        return SERIAL_OK;
    }
    std::string path() const override { return std::string(D2XX_NAME) + ": " + description_; }

private:
    const d2xx::Api& api_;
    d2xx::Handle h_;
    std::string description_;
    LatencySetting latency_;
    FineTimer timer_;
};

// ---- COM ports ----

class ComPort : public SerialPort {
public:
    // state: the line as the port is found (or a plain 38400 8N1 when the
    // driver cannot tell, as wine cannot after another program set a speed
    // it has no name for). Every change is made to this copy and set whole,
    // so the port is never asked to read back a speed it cannot name.
    ComPort(HANDLE h, std::string name, const DCB& state) : h_(h), name_(std::move(name)), dcb_(state) {}
    ~ComPort() override { close(); }

    int32_t setFlowControl(int32_t mode) override {
        return changeState([mode](DCB& d) {
            d.fOutxCtsFlow = d.fOutxDsrFlow = FALSE;
            d.fOutX = d.fInX = FALSE;
            d.fDsrSensitivity = FALSE;
            d.fDtrControl = DTR_CONTROL_ENABLE;
            d.fRtsControl = RTS_CONTROL_ENABLE;
            return mode == SERIAL_FLOW_NONE;
        });
    }
    int32_t setDataCharacteristics(int32_t dataBits, int32_t stopBits, int32_t parity) override {
        if (dataBits < 5 || dataBits > 8 || stopBits < 0 || stopBits > 2 || parity < 0 || parity > 4)
            return SERIAL_INVALID_PARAMETER;
        // The numbers are the system's own: 0 = one stop bit, 0 = no parity.
        return changeState([&](DCB& d) {
            d.ByteSize = static_cast<BYTE>(dataBits);
            d.StopBits = static_cast<BYTE>(stopBits);
            d.Parity = static_cast<BYTE>(parity);
            d.fParity = parity != NOPARITY;
            return true;
        });
    }
    int32_t setBaudRate(uint32_t baud) override {
        return changeState([baud](DCB& d) {
            d.BaudRate = baud;
            return true;
        });
    }
    // The virtual COM port's latency is a setting of its driver (the port's
    // advanced properties), not something a program sets.
    int32_t setLatencyTimer(uint8_t) override { return h_ ? SERIAL_NOT_SUPPORTED : SERIAL_INVALID_HANDLE; }
    int32_t getStatus(uint32_t& rxQueue, uint32_t& txQueue, uint32_t& events) override {
        rxQueue = txQueue = events = 0;
        if (!h_) return SERIAL_INVALID_HANDLE;
        DWORD errors = 0;
        COMSTAT st{};
        if (!ClearCommError(h_, &errors, &st)) return SERIAL_IO_ERROR;
        rxQueue = st.cbInQue;
        txQueue = st.cbOutQue;
        return SERIAL_OK;
    }
    int32_t read(uint8_t* buf, uint32_t count, uint32_t& got) override {
        got = 0;
        if (!h_) return SERIAL_INVALID_HANDLE;
        if (count == 0) return SERIAL_OK;
        DWORD n = 0;
        // The time-outs set at the open make this return at once with what waits.
        if (!ReadFile(h_, buf, count, &n, nullptr)) return SERIAL_IO_ERROR;
        got = n;
        return SERIAL_OK;
    }
    int32_t write(const uint8_t* buf, uint32_t count, uint32_t& written) override {
        written = 0;
        if (!h_) return SERIAL_INVALID_HANDLE;
        while (written < count) {
            DWORD n = 0;
            if (!WriteFile(h_, buf + written, count - written, &n, nullptr) || n == 0) return SERIAL_IO_ERROR;
            written += n;
        }
        return SERIAL_OK;
    }
    bool waitReadable(uint32_t limitMs) override {
        if (!h_) return false;
        return waitUntil(
            [this] {
                DWORD errors = 0;
                COMSTAT st{};
                return ClearCommError(h_, &errors, &st) && st.cbInQue > 0;
            },
            limitMs);
    }
    int32_t close() override {
        if (!h_) return SERIAL_INVALID_HANDLE;
        CloseHandle(h_);
        h_ = nullptr;
        return SERIAL_OK;
    }
    std::string path() const override { return name_; }

private:
    template <class F>
    int32_t changeState(F change) {
        if (!h_) return SERIAL_INVALID_HANDLE;
        DCB d = dcb_;
        d.fBinary = TRUE;
        if (!change(d)) return SERIAL_INVALID_PARAMETER;
        if (!SetCommState(h_, &d)) return SERIAL_IO_ERROR;
        dcb_ = d;
        return SERIAL_OK;
    }

    HANDLE h_;
    std::string name_;
    DCB dcb_;
    FineTimer timer_;
};

// The serial ports' device class, and the description the bus reports for a
// device (what the adapter's chip calls itself, "FT232R USB UART"), as the
// system's headers define them.
const GUID PORTS_CLASS = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
const DEVPROPKEY BUS_REPORTED_DESCRIPTION = {
    {0x540b947e, 0x8b40, 0x45bc, {0xa8, 0xa2, 0x6a, 0x0b, 0x89, 0x4c, 0xbd, 0xa2}}, 4};

std::string registryText(HKEY key, const wchar_t* name) {
    wchar_t buf[256];
    DWORD type = 0, size = sizeof buf - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    buf[size / sizeof(wchar_t)] = L'\0';
    return narrow(buf);
}

class SystemComPorts : public ComPorts {
public:
    bool list(std::vector<SerialDeviceInfo>& out, std::string& problem) override {
        out.clear();
        HDEVINFO set = SetupDiGetClassDevsW(&PORTS_CLASS, nullptr, nullptr, DIGCF_PRESENT);
        if (set == INVALID_HANDLE_VALUE) {
            problem = "the system's list of serial ports: " + errorText(GetLastError());
            return false;
        }
        SP_DEVINFO_DATA dev{};
        dev.cbSize = sizeof dev;
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &dev); ++i) {
            HKEY key = SetupDiOpenDevRegKey(set, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
            if (key == INVALID_HANDLE_VALUE) continue;
            std::string name = registryText(key, L"PortName");
            RegCloseKey(key);
            if (name.rfind("COM", 0) != 0) continue;  // a printer port (LPT) is in the class too
            SerialDeviceInfo info;
            info.path = name;
            wchar_t desc[256];
            DEVPROPTYPE type = 0;
            if (SetupDiGetDevicePropertyW(set, &dev, &BUS_REPORTED_DESCRIPTION, &type, reinterpret_cast<BYTE*>(desc),
                                          sizeof desc - sizeof(wchar_t), nullptr, 0) &&
                type == DEVPROP_TYPE_STRING) {
                desc[255] = L'\0';
                info.description = narrow(desc);
            }
            out.push_back(std::move(info));
        }
        SetupDiDestroyDeviceInfoList(set);
        return true;
    }

    int32_t open(const std::string& name, std::unique_ptr<SerialPort>& port, std::string& problem) override {
        port.reset();
        // COM10 and above are reached only through the device namespace.
        std::wstring path = widen(name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name);
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            DWORD e = GetLastError();
            if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
                problem = name + ": no such port";
                return SERIAL_DEVICE_NOT_FOUND;
            }
            // A COM port is open to one program at a time: "access denied"
            // means another program holds it, unless the name is a folder
            // (which cannot be opened so either).
            const auto isFolder = [&path] {
                const DWORD attributes = GetFileAttributesW(path.c_str());
                return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            };
            if (e == ERROR_ACCESS_DENIED && isFolder()) {
                problem = name + ": not a serial port";
                return SERIAL_DEVICE_NOT_OPENED;
            }
            problem = name + ": " + (e == ERROR_ACCESS_DENIED ? std::string("in use by another program") : errorText(e));
            return SERIAL_DEVICE_NOT_OPENED;
        }
        if (GetFileType(h) != FILE_TYPE_CHAR) {
            CloseHandle(h);
            problem = name + ": not a serial port";
            return SERIAL_DEVICE_NOT_OPENED;
        }
        DCB d{};
        d.DCBlength = sizeof d;
        if (!GetCommState(h, &d)) {
            d = DCB{};
            d.DCBlength = sizeof d;
            d.BaudRate = CBR_38400;
            d.ByteSize = 8;
            d.StopBits = ONESTOPBIT;
            d.Parity = NOPARITY;
            d.fBinary = TRUE;
            d.fDtrControl = DTR_CONTROL_ENABLE;
            d.fRtsControl = RTS_CONTROL_ENABLE;
            if (!SetCommState(h, &d)) {
                CloseHandle(h);
                problem = name + ": not a serial port";
                return SERIAL_DEVICE_NOT_OPENED;
            }
        }
        // Reads return at once with what waits; a write gives up after a second.
        COMMTIMEOUTS t{};
        t.ReadIntervalTimeout = MAXDWORD;
        t.WriteTotalTimeoutConstant = 1000;
        SetCommTimeouts(h, &t);
        PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
        port = std::make_unique<ComPort>(h, name, d);
        return SERIAL_OK;
    }
};

// ---- the choice between them ----

class WindowsSerial : public SerialSystem {
public:
    WindowsSerial(std::wstring library, ComPorts& com) : library_(std::move(library)), com_(com) {}
    ~WindowsSerial() override {
        // The library stays loaded while a port of it may be open: for the
        // program's life, as ports outlive this object only at exit.
    }

    int32_t createDeviceList(uint32_t& count) override {
        std::lock_guard<std::mutex> lk(mu_);
        count = 0;
        list_.clear();
        problem_.clear();
        bool listed = false;
        std::string why;
        if (loadLibrary()) {
            DWORD n = 0;
            d2xxListed_ = api_.createDeviceInfoList(&n) == d2xx::OK;
            if (d2xxListed_) {
                listed = true;
                d2xxCount_ = n;
            } else {
                why = std::string(D2XX_NAME) + " could not list the devices";
            }
        }
        std::string comProblem;
        if (com_.list(list_, comProblem)) {
            listed = true;
        } else {
            why += (why.empty() ? "" : "; ") + comProblem;
        }
        count = static_cast<uint32_t>(list_.size()) + (d2xxListed_ ? d2xxCount_ : 0);
        if (!listed) {
            problem_ = why;
            return SERIAL_IO_ERROR;
        }
        return SERIAL_OK;
    }

    std::vector<SerialDeviceInfo> deviceList() override {
        std::lock_guard<std::mutex> lk(mu_);
        return list_;
    }

    int32_t openByDescription(const std::string& description, std::unique_ptr<SerialPort>& port) override {
        port.reset();
        std::lock_guard<std::mutex> lk(mu_);
        problem_.clear();
        search_ = "no port named by --port or [Adapter] Port";
        // The library first: it sets the adapter's latency timer for any user.
        if (!loadLibrary()) {
            search_ += "; " + std::string(D2XX_NAME) + " not installed";
        } else {
            d2xx::Handle h = nullptr;
            std::string desc = description;
            d2xx::Status st = api_.openEx(desc.data(), d2xx::OPEN_BY_DESCRIPTION, &h);
            if (st == d2xx::OK && h) {
                port = std::make_unique<D2xxPort>(api_, h, description);
                search_.clear();
                return SERIAL_OK;
            }
            search_ += "; " + std::string(D2XX_NAME) + " found no adapter \"" + description + "\" (status " +
                       std::to_string(st) + ")";
        }
        // Then the COM ports whose device the bus describes so.
        int32_t firstStatus = SERIAL_DEVICE_NOT_FOUND;
        std::string firstProblem;
        bool any = false;
        for (const SerialDeviceInfo& info : list_) {
            if (info.description != description) continue;
            any = true;
            std::string why;
            int32_t st = com_.open(info.path, port, why);
            if (st == SERIAL_OK && port) {
                search_.clear();
                return SERIAL_OK;
            }
            if (firstProblem.empty()) {
                firstProblem = why;
                firstStatus = st;
            }
        }
        if (!any) search_ += "; no COM port described \"" + description + "\"";
        problem_ = firstProblem;  // a port that was there but would not open
        if (!firstProblem.empty()) search_.clear();
        return firstStatus;
    }

    int32_t openByPath(const std::string& path, std::unique_ptr<SerialPort>& port) override {
        std::lock_guard<std::mutex> lk(mu_);
        search_.clear();
        problem_.clear();
        return com_.open(path, port, problem_);
    }

    std::string lastProblem() override {
        std::lock_guard<std::mutex> lk(mu_);
        return problem_;
    }

    std::string searchReport() override {
        std::lock_guard<std::mutex> lk(mu_);
        return search_;
    }

    std::string accessAdvice(bool denied) override {
        if (denied) return "Close the other program that holds the port.";
        return std::string("With the adapter's driver library (") + D2XX_NAME +
               ") or its virtual COM port driver installed, the adapter is found by itself; a COM port can be "
               "named in ZOR_Read.ini ([Adapter] Port=COM5) or with --port COM5.";
    }

private:
    // Loads the library once; false when it is not installed or lacks an
    // entry point (then it is not used at all).
    bool loadLibrary() {
        if (tried_) return module_ != nullptr;
        tried_ = true;
        // Beside the executable and in the system's folders, never the
        // current folder or PATH (a planted library would run in the tool).
        HMODULE m = LoadLibraryExW(library_.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (!m && GetLastError() == ERROR_INVALID_PARAMETER) m = LoadLibraryW(library_.c_str());  // an old Windows 7
        if (!m) return false;
        auto entry = [m](const char* name) { return reinterpret_cast<void*>(GetProcAddress(m, name)); };
        d2xx::Api a;
        a.createDeviceInfoList = reinterpret_cast<d2xx::CreateDeviceInfoListFn>(entry("FT_CreateDeviceInfoList"));
        a.openEx = reinterpret_cast<d2xx::OpenExFn>(entry("FT_OpenEx"));
        a.setFlowControl = reinterpret_cast<d2xx::SetFlowControlFn>(entry("FT_SetFlowControl"));
        a.setDataCharacteristics = reinterpret_cast<d2xx::SetDataCharacteristicsFn>(entry("FT_SetDataCharacteristics"));
        a.setBaudRate = reinterpret_cast<d2xx::SetBaudRateFn>(entry("FT_SetBaudRate"));
        a.setLatencyTimer = reinterpret_cast<d2xx::SetLatencyTimerFn>(entry("FT_SetLatencyTimer"));
        a.getStatus = reinterpret_cast<d2xx::GetStatusFn>(entry("FT_GetStatus"));
        a.read = reinterpret_cast<d2xx::ReadFn>(entry("FT_Read"));
        a.write = reinterpret_cast<d2xx::WriteFn>(entry("FT_Write"));
        a.close = reinterpret_cast<d2xx::CloseFn>(entry("FT_Close"));
        if (!a.createDeviceInfoList || !a.openEx || !a.setFlowControl || !a.setDataCharacteristics || !a.setBaudRate ||
            !a.setLatencyTimer || !a.getStatus || !a.read || !a.write || !a.close) {
            FreeLibrary(m);
            return false;
        }
        api_ = a;
        module_ = m;
        return true;
    }

    std::wstring library_;
    ComPorts& com_;
    std::mutex mu_;
    bool tried_ = false;
    HMODULE module_ = nullptr;
    d2xx::Api api_;
    bool d2xxListed_ = false;
    DWORD d2xxCount_ = 0;
    std::vector<SerialDeviceInfo> list_;
    std::string problem_;
    std::string search_;
};

}  // namespace

ComPorts& systemComPorts() {
    static SystemComPorts c;
    return c;
}

std::unique_ptr<SerialSystem> makeWindowsSerial(const std::wstring& library, ComPorts& com) {
    return std::make_unique<WindowsSerial>(library, com);
}

}  // namespace win32

SerialSystem& systemSerial() {
    static std::unique_ptr<SerialSystem> s = win32::makeWindowsSerial(win32::D2XX_LIBRARY, win32::systemComPorts());
    return *s;
}

std::unique_ptr<SerialSystem> makeSystemSerial(const std::string&, const std::string&) {
    return win32::makeWindowsSerial(win32::D2XX_LIBRARY, win32::systemComPorts());
}

}  // namespace platform
