// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the link for a job: the port named by zor-read-cli --port, else by
// the [Adapter] Port setting, else the adapter found by its USB description.
// When it cannot be opened the user is asked "USB adapter Error! (rv=%d)"
// with Retry and Cancel.
#pragma once
#include "jobs/app_context.h"

#include <cstdint>
#include <string>

// The port to try: the override if set, else [Adapter] Port; "" means "find
// the adapter by its USB description".
std::string adapterPortChoice(const zor::AppContext& ctx);
// 0 when the link is open at 250000 baud, 1 when the user gave up.
int32_t openLink(zor::AppContext& ctx);
