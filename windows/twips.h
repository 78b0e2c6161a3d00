#pragma once

namespace kestra::windows {

// Window layouts are kept in twips (1/1440 inch); at 96 dpi a pixel is 15 twips.
// Qt's logical pixels are 96-dpi pixels, so high-dpi screens scale the layout as a whole.
constexpr int TwipsPerPixel = 15;

// Rounds to the nearest pixel, halves away from zero; every layout value is a whole
// number of pixels anyway.
constexpr int twipsToPixels(int twips)
{
    return twips >= 0 ? (twips + TwipsPerPixel / 2) / TwipsPerPixel : -((-twips + TwipsPerPixel / 2) / TwipsPerPixel);
}

} // namespace kestra::windows
