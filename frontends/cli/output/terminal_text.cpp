// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontends/cli/output/terminal_text.h"

#include "telemetry/text_bytes.h"

// Builds the escaped copy through the shared appender; the reservation is exact when nothing needs
// escaping.
std::string showControlBytes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    zor::appendShowingControlBytes(out, text);
    return out;
}
