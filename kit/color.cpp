#include "kit/color.h"

#include <QPalette>

namespace pellora {

namespace {

// The palette entry that plays the part of a system colour on this desktop.
QPalette::ColorRole SystemColorRole(int index, QPalette::ColorGroup& group)
{
    group = QPalette::Active;
    switch (index) {
    case 5: return QPalette::Base; // window (edit field) background
    case 8: return QPalette::WindowText; // window text
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Window; // button face, the dialog background
    case 16: return QPalette::Dark; // button shadow
    case 17: group = QPalette::Disabled; return QPalette::Text; // greyed text
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light; // button highlight
    default: return QPalette::WindowText;
    }
}

} // namespace

QColor ColorToQColor(ColorValue color, const QPalette& palette)
{
    if (color < 0) {
        QPalette::ColorGroup group;
        const QPalette::ColorRole role = SystemColorRole(color & 0xFF, group);
        return palette.color(group, role);
    }
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

} // namespace pellora
