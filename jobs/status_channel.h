// SPDX-License-Identifier: GPL-3.0-or-later
// The status channel lives in the platform layer now; this name stays for
// the code above the store that still includes it from here.
#pragma once
#include "platform/status_channel.h"
