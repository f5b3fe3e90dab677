/*
 * Draws the program's two icons from pictures held as text, one character to a pixel. A request by
 * id picks a picture and its size, and each character is looked up in a shared palette to fill the
 * caller's image with ARGB values. The pictures and the palette are constant, so nothing is kept
 * between calls and each call builds the pixels anew.
 */
#include "resources/icons.h"

#include "resources/resource.h"

#include <cstring>

namespace {

// One character per pixel.
struct PaletteEntry {
    char key;
    uint32_t argb;
};

// Each character used in the pictures needs a row here; one without a row is drawn transparent,
// with no error.
const PaletteEntry palette[] = {
    {'.', 0x00000000},  // transparent
    {'K', 0xFF202428},  // outline
    {'H', 0xFF4A5560},  // housing
    {'h', 0xFF6B7885},  // housing highlight
    {'A', 0xFF505860},  // antenna
    {'R', 0xFFE03030},  // antenna tip and lamp
    {'S', 0xFF0E2A1A},  // screen
    {'g', 0xFF1F4A2E},  // screen grid
    {'G', 0xFF39FF6A},  // trace
    {'B', 0xFFA0A8B0},  // keys
};

// Must keep 32 rows, since render() reads as many row pointers as the size it is given.
const char* const icon32[] = {
    "........................RR......",
    "........................RR......",
    "........................KA......",
    "........................KA......",
    "........................KA......",
    "....KKKKKKKKKKKKKKKKKKKKKKKK....",
    "...KhhhhhhhhhhhhhhhhhhhhhhhhK...",
    "..KhHHHHHHHHHHHHHHHHHHHHHHHHHK..",
    "..KhHKKKKKKKKKKKKKKKKKKKKKKHHK..",
    "..KhHKSSSSSSSSSSSSSSSSSSSSKHHK..",
    "..KhHKSSSSSSSSSSSSSSSSSSSSKHHK..",
    "..KhHKSgSGGGSgSSgSSgSSgSSgKHHK..",
    "..KhHKSSGGSGGSSSSSSSSSSSSSKHHK..",
    "..KhHKSGGSSSGGSSSSSSSSSSGGKHHK..",
    "..KhHKGGSSSSSGSSSSSSSSGGGGKHHK..",
    "..KhHKSgSSgSSGGSgSSgSSGSSgKHHK..",
    "..KhHKSSSSSSSSGGSSSSSGGSSSKHHK..",
    "..KhHKSSSSSSSSSGGSSSGGSSSSKHHK..",
    "..KhHKSSSSSSSSSSGGSGGSSSSSKHHK..",
    "..KhHKSgSSgSSgSSgGGGSSgSSgKHHK..",
    "..KhHKSSSSSSSSSSSSSSSSSSSSKHHK..",
    "..KhHKKKKKKKKKKKKKKKKKKKKKKHHK..",
    "..KhHHHHHHHHHHHHHHHHHHHHHHHHHK..",
    "..KhHHHHHHHHHHHHHHHHHHHHHHHHHK..",
    "..KhHHHHHBHHHHHHBHHHHHHBHHHHHK..",
    "..KhHHHHBBBHHHHBBBHHHHBBBHRHHK..",
    "..KhHHHHBBBHHHHBBBHHHHBBBHHHHK..",
    "..KhHHHHHBHHHHHHBHHHHHHBHHHHHK..",
    "..KhHHHHHHHHHHHHHHHHHHHHHHHHHK..",
    "..KhHHHHHHHHHHHHHHHHHHHHHHHHHK..",
    "...KHHHHHHHHHHHHHHHHHHHHHHHHK...",
    "....KKKKKKKKKKKKKKKKKKKKKKKK....",
};

// Drawn separately rather than scaled down from the large picture; it needs 16 rows for the same
// reason.
const char* const icon16[] = {
    "............R...",
    "............K...",
    "............K...",
    "..KKKKKKKKKKKK..",
    ".KHHHHHHHHHHHHK.",
    ".KHKKKKKKKKKKHK.",
    ".KHKSSSSSSSSKHK.",
    ".KHKSSGGGSSGKHK.",
    ".KHKSGGSGGGGKHK.",
    ".KHKGGSSSGGSKHK.",
    ".KHKSSSSSSSSKHK.",
    ".KHKKKKKKKKKKHK.",
    ".KHHHHHHHHHHHHK.",
    ".KHHBBHHHHBBRHK.",
    ".KHHHHHHHHHHHHK.",
    "..KKKKKKKKKKKK..",
};

uint32_t colourOf(char c) {
    for (const auto& p : palette)
        if (p.key == c) return p.argb;
    // The same value as the '.' entry, so an unknown character leaves a hole in the picture.
    return 0;
}

void render(const char* const* rows, int size, IconImage& out) {
    out.width = size;
    out.height = size;
    // Discards what the image held before and sets every pixel transparent, so pixels that a short
    // row does not reach stay clear.
    out.argb.assign(static_cast<size_t>(size) * size, 0);
    for (int y = 0; y < size; ++y) {
        size_t len = strlen(rows[y]);
        // Stops at the end of the string or at the icon's width, whichever comes first. In the
        // small icon, the 'K' at x = 12 of row 1 goes to index 1 * 16 + 12 = 28.
        for (int x = 0; x < size && static_cast<size_t>(x) < len; ++x)
            out.argb[static_cast<size_t>(y) * size + x] = colourOf(rows[y][x]);
    }
}

}  // namespace

bool loadIconResource(int id, IconImage& out) {
    switch (id) {
    case IDI_ABOUT:
        render(icon32, 32, out);
        return true;
    case IDR_MAINFRAME:
        render(icon16, 16, out);
        return true;
    default:
        // out is left untouched here, so it may still hold an earlier icon.
        return false;
    }
}
