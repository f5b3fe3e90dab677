// The program's icons as pixel data: 129, the 32 x 32 picture of the About
// box, and 132, the 16 x 16 window icon. Both show a handheld telemetry
// display with its antenna and a trace on the screen.
#pragma once
#include <cstdint>
#include <vector>

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;  // row by row from the top, 0xAARRGGBB; alpha 0 is transparent
};

// False when there is no icon with that id.
bool loadIconResource(int id, IconImage& out);
