// SPDX-License-Identifier: GPL-3.0-or-later
// The debug list under a stream of lines: each line is appended and, while
// the last line is selected, selected and scrolled into view (the status
// channel's rule), with the window's events run every few lines as the
// window thread does between reports. Reports the time per line as the list
// grows to 100,000 lines.
#include "frontends/qt/line_list_box.h"

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <string>

namespace {

void appendFollowing(LineListBox& list, const std::string& line) {
    int selected = list.selectedRow();
    int n = list.count();
    list.append(line);
    if (selected + 1 == n) list.selectRow(n);
}

void BM_DebugListGrows(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const int batch = static_cast<int>(state.range(1));
    for (auto _ : state) {
        LineListBox list;
        list.resize(357, 304);
        list.setHorizontalExtent(10000);
        list.show();
        for (int i = 0; i < lines; ++i) {
            appendFollowing(list, "TaskUpdate ReadFAT " + std::to_string(i));
            if (i % batch == 0) QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(list.count());
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
// Arguments: lines, lines between two runs of the window's events.
BENCHMARK(BM_DebugListGrows)->Args({10000, 50})->Args({100000, 50})->Args({100000, 1000})->Unit(benchmark::kMillisecond);

// One repaint of the list scrolled to its end, by the number of lines held.
void BM_DebugListRepaint(benchmark::State& state) {
    LineListBox list;
    list.resize(357, 304);
    list.setHorizontalExtent(10000);
    list.show();
    for (int64_t i = 0; i < state.range(0); ++i) list.append("TaskUpdate ReadFAT " + std::to_string(i));
    list.selectRow(list.count() - 1);
    QCoreApplication::processEvents();
    for (auto _ : state) list.viewport()->repaint();
}
BENCHMARK(BM_DebugListRepaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
