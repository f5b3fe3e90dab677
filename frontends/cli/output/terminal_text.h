// SPDX-License-Identifier: GPL-3.0-or-later
// Text from the card on its way to a terminal: a control byte (a name with
// ESC, BEL, CR or LF in it) would move the cursor, recolour or clear the
// screen, or make one record look like two. Shown as \xNN instead; every other
// byte (printable ASCII, UTF-8, the decoder's degree sign) stays as it is.
#pragma once
#include <string>

std::string showControlBytes(const std::string& text);
