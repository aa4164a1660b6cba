#pragma once
// A font object as the kit's components keep it: face, size and style (QFont) together with the
// text colour, which Qt keeps in the palette rather than in the font.
#include "kit/color.h"

#include <QFont>

namespace pellora {

struct FontSpec {
    QFont font;
    ColorValue color = clBlack;

    bool operator==(const FontSpec& other) const { return font == other.font && color == other.color; }
};

} // namespace pellora
