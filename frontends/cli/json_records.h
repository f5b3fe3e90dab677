// SPDX-License-Identifier: GPL-3.0-or-later
// The --json documents of `list` and `info`: the fields of the record lines
// and of the information block, numbers as numbers.
#pragma once
#include "store/card_store.h"

#include <cstdint>
#include <string>


// One category of the card as the record list shows it.
std::string categoryJson(const zor::CardStore& store, int32_t category);
std::string infoJson(const zor::InfoBlockFields& info);
