#pragma once
// The kit's colour values: a plain colour is 0x00BBGGRR (red in the lowest byte); a negative value
// names a system colour, which takes its shade from the widget's palette.
#include <cstdint>

#include <QColor>

class QPalette;

namespace pellora {

using ColorValue = int32_t;

// System colours: the high byte 0xFF marks them, the low byte is the system colour index.
inline constexpr ColorValue kSystemColorBase = static_cast<ColorValue>(0xFF000000u);
inline constexpr ColorValue clWindow = kSystemColorBase | 5;
inline constexpr ColorValue clWindowText = kSystemColorBase | 8;
inline constexpr ColorValue clHighlight = kSystemColorBase | 13;
inline constexpr ColorValue clHighlightText = kSystemColorBase | 14;
inline constexpr ColorValue clBtnFace = kSystemColorBase | 15;
inline constexpr ColorValue clBtnShadow = kSystemColorBase | 16;
inline constexpr ColorValue clGrayText = kSystemColorBase | 17;
inline constexpr ColorValue clBtnText = kSystemColorBase | 18;
inline constexpr ColorValue clBtnHighlight = kSystemColorBase | 20;

// Plain colours.
inline constexpr ColorValue clBlack = 0x000000;
inline constexpr ColorValue clMaroon = 0x000080;
inline constexpr ColorValue clGreen = 0x008000;
inline constexpr ColorValue clNavy = 0x800000;
inline constexpr ColorValue clGray = 0x808080;
inline constexpr ColorValue clSilver = 0xC0C0C0;
inline constexpr ColorValue clRed = 0x0000FF;
inline constexpr ColorValue clLime = 0x00FF00;
inline constexpr ColorValue clYellow = 0x00FFFF;
inline constexpr ColorValue clBlue = 0xFF0000;
inline constexpr ColorValue clWhite = 0xFFFFFF;

// A plain colour from its components.
constexpr ColorValue RGBColor(int red, int green, int blue)
{
    return static_cast<ColorValue>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

// The shade a colour value stands for; system colours are looked up in `palette` (the active group).
QColor ColorToQColor(ColorValue color, const QPalette& palette);

} // namespace pellora
