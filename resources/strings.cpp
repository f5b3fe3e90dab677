// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/strings.h"

#include "resources/resource.h"

namespace {

struct StringEntry {
    int id;
    const char* text;
};

const StringEntry strings[] = {
    {IDS_ABOUTBOX, "&About ZOR_Read..."},
    {IDP_SOCKETS_INIT_FAILED, "Windows sockets initialization failed."},
};

}  // namespace

// The text is a string literal, so the pointer stays valid for the whole run and must not be freed
// or written through.
const char* loadResourceString(int id) {
    for (const auto& s : strings)
        if (s.id == id) return s.text;
    return "";
}
