// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file ZOR_Read.ini on any text: the keys the tool reads, a
// section and key named by the input itself, and the viewer address read as
// dotted IPv4. What comes back keeps to the sizes the callers rely on.
// Then the writer on the same text: the named key set to a value (the
// file's last line, and forms of it the reader would trim or unquote) reads
// back as that value, every other key reads as before, and the file written
// through the settings reads the same as the text set in memory.
//
// Input: one line naming a section and a key ("section=key"), then the file.
#include "fuzz_support.h"

#include "jobs/open_link.h"
#include "platform/udp.h"

#include <strings.h>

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

    const size_t lastBreak = text.rfind('\n');
    const std::string last = lastBreak == std::string::npos ? text : text.substr(lastBreak + 1);
    constexpr int WHOLE = 1 << 22;
    auto read = [](const std::string& t, const std::string& s, const std::string& k) {
        return profileStringFromText(t, s.c_str(), k.c_str(), "\x01missing", WHOLE);
    };
    // Other keys: those the tool reads, and the named key's neighbours.
    const std::pair<std::string, std::string> others[] = {
        {"Orvane", "IpAddr"}, {"Orvane", "UdpPort"}, {"Adapter", "Port"}, {section, key + "x"}, {section + "x", key}};
    for (const std::string& value : {last, " " + last, "\"" + last + "\"", std::string()}) {
        std::string written = text;
        if (!setProfileStrings(written, {{section, key, value}})) {
            HOLDS(written == text);
            continue;
        }
        HOLDS(read(written, section, key) == value);
        for (const auto& [s, k] : others)
            if (strcasecmp(s.c_str(), section.c_str()) != 0 || strcasecmp(k.c_str(), key.c_str()) != 0)
                HOLDS(read(written, s, k) == read(text, s, k));
        std::string again = written;  // setting what is there changes nothing
        HOLDS(setProfileStrings(again, {{section, key, value}}) && again == written);
        if (text.size() <= PROFILE_SIZE_LIMIT) {
            proc.files->put(settings.settingsPath(), text);
            const ProfileWrite w = settings.write({{section, key, value}});
            HOLDS(w == ProfileWrite::Written || w == ProfileWrite::Unchanged);
            HOLDS(proc.files->get(settings.settingsPath()) == written);
        }
    }
    return 0;
}
