// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file ZOR_Read.ini on any text: the keys the tool reads, a
// section and key named by the input itself, and the viewer address read as
// dotted IPv4. What comes back keeps to the sizes the callers rely on.
//
// Input: one line naming a section and a key ("section=key"), then the file.
#include "fuzz_support.h"

#include "jobs/open_link.h"
#include "platform/udp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Process& proc = fuzzing::process();
    proc.begin();
    std::string all(reinterpret_cast<const char*>(data), size);
    size_t nl = all.find('\n');
    std::string names = nl == std::string::npos ? all : all.substr(0, nl);
    std::string text = nl == std::string::npos ? std::string() : all.substr(nl + 1);
    size_t eq = names.find('=');
    std::string section = names.substr(0, eq);
    std::string key = eq == std::string::npos ? std::string() : names.substr(eq + 1);

    const zor::Settings& settings = proc.app->settings;
    HOLDS(settings.buildSettingsPath() == 0);
    proc.files->put(settings.settingsPath(), text);

    int32_t port = settings.readUdpPort(8080);
    (void)port;
    std::string ip = settings.readIpAddr();
    HOLDS(ip.size() <= static_cast<size_t>(IP_ADDR_SIZE - 1));
    uint32_t addr = 0;
    if (platform::parseIpv4(ip, addr)) {
        // A dotted address read back gives the same number.
        uint32_t again = 0;
        HOLDS(platform::parseIpv4(platform::formatIpv4(addr), again) && again == addr);
    }
    HOLDS(settings.readProgramPath().size() <= static_cast<size_t>(PROGRAM_PATH_SIZE - 1));
    HOLDS(adapterPortChoice(testContext()).size() <= static_cast<size_t>(PROGRAM_PATH_SIZE - 1));

    for (int sizeLimit : {1, 2, 16, 260}) {
        std::string v = profileStringFromText(text, section.c_str(), key.c_str(), "default", sizeLimit);
        HOLDS(v.size() <= static_cast<size_t>(sizeLimit - 1));
    }
    profileIntFromText(text, section.c_str(), key.c_str(), -7);
    return 0;
}
