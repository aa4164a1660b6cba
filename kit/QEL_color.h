#pragma once
// The kit's colour values: a plain colour is 0x00BBGGRR (red in the lowest byte); a negative value
// names a system colour, which takes its shade from the widget's palette.
#include <cstdint>

#include <QColor>

class QPalette;

using TColor = int32_t;

// System colours: the high byte 0xFF marks them, the low byte is the system colour index.
inline constexpr TColor kSystemColorBase = static_cast<TColor>(0xFF000000u);
inline constexpr TColor clWindow = kSystemColorBase | 5;
inline constexpr TColor clWindowText = kSystemColorBase | 8;
inline constexpr TColor clHighlight = kSystemColorBase | 13;
inline constexpr TColor clHighlightText = kSystemColorBase | 14;
inline constexpr TColor clBtnFace = kSystemColorBase | 15;
inline constexpr TColor clBtnShadow = kSystemColorBase | 16;
inline constexpr TColor clGrayText = kSystemColorBase | 17;
inline constexpr TColor clBtnText = kSystemColorBase | 18;
inline constexpr TColor clBtnHighlight = kSystemColorBase | 20;

// Plain colours.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clWhite = 0xFFFFFF;

// A plain colour from its components.
constexpr TColor RGBColor(int red, int green, int blue)
{
    return static_cast<TColor>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

// The shade a colour value stands for; system colours are looked up in `palette` (the active group).
QColor ColorToQColor(TColor color, const QPalette& palette);
