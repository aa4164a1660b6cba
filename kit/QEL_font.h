#pragma once
// A font object as the kit's components keep it: face, size and style (QFont) together with the
// text colour, which Qt keeps in the palette rather than in the font.
#include "kit/QEL_color.h"

#include <QFont>

struct TQEL_font {
    QFont Font;
    TColor Color = clBlack;

    bool operator==(const TQEL_font& other) const { return Font == other.Font && Color == other.Color; }
};
