// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog template of resources/dialogs.h as the in-memory template the
// Win32 dialog manager takes (DLGTEMPLATEEX): the same controls in the same
// order (the tab order), positions and sizes in dialog units, the template's
// font, initial states and styles mapped to the native ones.
#pragma once
#include "resources/dialogs.h"

#include <cstdint>
#include <vector>

namespace zor::win32ui {

// The template's bytes, DWORD-aligned (hand data() to DialogBoxIndirectParamW).
// extraHeight/extraWidth grow the dialog (in dialog units) for controls a
// window adds itself.
std::vector<uint32_t> buildDialogTemplate(const DialogResource& res, int extraWidth = 0, int extraHeight = 0);

// Whether a control of the template takes the keyboard focus with Tab.
inline bool isTabStop(const DialogControl& c) { return (c.style & ST_TABSTOP) != 0; }

}  // namespace zor::win32ui
