#pragma once
// The font of a kit component's text: face, size and style (QFont) together with the text colour,
// which Qt keeps in the widget's palette rather than in the font. The components keep one of these for
// each look they switch between (a field under the pointer or being edited, a label's shadow), so a
// switch sets the font and the colour together.
#include "kit/color.h"

#include <QFont>

namespace pellora {

struct FontWithColor {
    QFont font;
    ColorValue color = clBlack;

    bool operator==(const FontWithColor& other) const { return font == other.font && color == other.color; }
};

} // namespace pellora
