// SPDX-License-Identifier: GPL-3.0-or-later
// Builds a dialog's controls from its template (resources/dialogs.h): one Qt
// widget per control, created in resource order (which makes the tab order),
// placed at the template's position mapped to pixels, in the template's
// initial state. Also the fonts of the window.
#pragma once
#include "resources/dialogs.h"

#include <QFont>

#include <vector>

class QWidget;
class QDialog;

struct BuiltControl {
    const DialogControl* def;
    QWidget* widget;
};

std::vector<BuiltControl> buildControls(QDialog* dialog, const DialogResource& res, const QFont& font);

// The client size of a dialog template in pixels.
QSize dialogClientSize(const DialogResource& res);

// The system's UI font at the largest size, at most the template's own point
// size, at which every caption of the template fits its control.
QFont dialogFont(const DialogResource& res);
// Whether a caption fits its control in that font (window tests check all).
bool captionFits(const DialogControl& c, const QFont& font);

// The record-list font: the system's fixed-pitch font at 10 points. Created
// once by the start-up step and kept for the program's life.
void createRecordListFont();
const QFont& recordListFont();  // creates it when the start-up step did not
