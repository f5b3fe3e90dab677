// SPDX-License-Identifier: GPL-3.0-or-later
// The serial driver on Windows, in two backends behind one SerialSystem:
//   - the adapter's own driver library (d2xx.h), loaded at run time when it
//     is installed: open by the adapter's USB description, its latency timer
//     set for any user;
//   - the COM port: the adapter's virtual COM port (or any serial port),
//     listed with the description the USB bus reports for its device.
// Which is used: a port named by the user ([Adapter] Port or --port, e.g.
// COM5) is opened as a COM port; otherwise the library when it loads and
// finds the adapter; otherwise the first COM port whose device the bus
// describes as the adapter. When none is found, searchReport() says what each
// of the three ways found.
//
// The seams for tests: the COM ports (ComPorts) and the library's name.
#pragma once
#include "platform/serial.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::win32 {

class ComPorts {
public:
    virtual ~ComPorts() = default;
    // The serial ports the system lists, path = the port's name ("COM5"),
    // description = what the bus reports for its device. False (and why in
    // problem) when the list cannot be made.
    virtual bool list(std::vector<SerialDeviceInfo>& out, std::string& problem) = 0;
    // Opens the port of that name ("COM5" or "\\.\COM5"); problem says why not.
    virtual int32_t open(const std::string& name, std::unique_ptr<SerialPort>& port, std::string& problem) = 0;
};

// The system's COM ports (SetupAPI and CreateFileW).
ComPorts& systemComPorts();

// The Windows serial driver with the library of that name (searched beside
// the executable and in the system's folders, or a full path) and those COM ports.
std::unique_ptr<SerialSystem> makeWindowsSerial(const std::wstring& library, ComPorts& com);

}  // namespace platform::win32
