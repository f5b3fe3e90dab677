// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the main dialog that the code around it works on, so that the
// window bridge and the flight view's entry know these parts and not the
// dialog (which creates the entry and attaches itself to the bridge):
//   - StatusSink: where the status channel's reports end up (the debug list,
//     the status field, the progress field) and the window they belong to;
//   - DialogParts: what the flight view's entry hooks into (the record list,
//     the category box, the background menu, the 100 ms timer).
#pragma once

class LineListBox;
class QComboBox;
class QMenu;
class QString;
class QTimer;
class QWidget;

class StatusSink {
public:
    virtual ~StatusSink() = default;
    // The window itself: queued calls run in its thread, boxes open over it.
    virtual QWidget* dialogWidget() = 0;
    virtual LineListBox* debugList() const = 0;
    virtual void setStatusFieldText(const QString& text) = 0;
    virtual void setProgressFieldText(const QString& text) = 0;
};

class DialogParts {
public:
    virtual ~DialogParts() = default;
    virtual QWidget* dialogWidget() = 0;
    virtual LineListBox* recordList() const = 0;
    virtual QComboBox* categoryBox() const = 0;
    virtual QMenu* systemMenu() const = 0;  // nullptr before the window is initialised
    virtual QTimer* statusTimer() const = 0;
};
