// SPDX-License-Identifier: GPL-3.0-or-later
// The program's string table.
#pragma once

// The string with that id, or "" when the table has none.
const char* loadResourceString(int id);
