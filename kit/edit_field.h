#pragma once
// The kit's text field: an edit control that can restrict what is typed and normalise its text to
// an integer, a decimal number or a hexadecimal number (or leave it free text), clamp the number to
// a range, show decimal numbers with a fixed count of decimals, and change its background and font
// with the focus and with the pointer.
#include "kit/color.h"
#include "kit/edit_field_base.h"
#include "kit/edit_text.h"
#include "kit/events.h"
#include "kit/font_with_color.h"

#include <cstdint>

namespace pellora {

class EditField : public EditFieldBase {
    Q_OBJECT
    Q_PROPERTY(int Decimals READ Decimals WRITE SetDecimals)
    Q_PROPERTY(bool Wordwrap READ Wordwrap WRITE SetWordwrap)
    Q_PROPERTY(int ColorIn READ ColorIn WRITE SetColorIn)
    Q_PROPERTY(int ColorOut READ ColorOut WRITE SetColorOut)
    Q_PROPERTY(bool Multiline READ Multiline WRITE SetMultiline)
    Q_PROPERTY(int ColorMouse READ ColorMouse WRITE SetColorMouse)
    Q_PROPERTY(bool ValueRange READ ValueRange WRITE SetValueRange)
    Q_PROPERTY(double ValueMin READ ValueMin WRITE SetValueMin)
    Q_PROPERTY(double ValueMax READ ValueMax WRITE SetValueMax)

public:
    // The owner must be a form (a top-level window); otherwise std::invalid_argument is raised and
    // no field is made. The field sits on `parent`, or on the owner when no parent is given.
    explicit EditField(QWidget* owner, QWidget* parent = nullptr);

    // What the text must be. Writing a different mode normalises the text.
    EditFieldMode EditMode() const { return editMode_; }
    void SetEditMode(EditFieldMode value);

    // Decimals shown in decimal mode; 0 or less: no fixed format. Writing normalises the text.
    int32_t Decimals() const { return decimals_; }
    void SetDecimals(int32_t value);

    // Style properties: a change makes the inner editor anew, so it shows at once.
    bool Wordwrap() const { return wordwrap_; }
    void SetWordwrap(bool value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    bool Multiline() const { return multiline_; }
    void SetMultiline(bool value);

    // Backgrounds with the focus, without focus and pointer, and with the pointer over the
    // unfocused field. A new value shows at the next focus or pointer change.
    ColorValue ColorIn() const { return colorIn_; }
    void SetColorIn(ColorValue value);
    ColorValue ColorOut() const { return colorOut_; }
    void SetColorOut(ColorValue value);
    ColorValue ColorMouse() const { return colorMouse_; }
    void SetColorMouse(ColorValue value);

    // Clamp numbers to ValueMin..ValueMax. Writing it does not normalise the text.
    bool ValueRange() const { return valueRange_; }
    void SetValueRange(bool value) { valueRange_ = value; }
    // A minimum is taken only when it differs from the current one and lies below the maximum; a
    // maximum only when it differs and lies above the minimum. A value taken normalises the text;
    // any other is ignored.
    double ValueMin() const { return valueMin_; }
    void SetValueMin(double value);
    double ValueMax() const { return valueMax_; }
    void SetValueMax(double value);

    // Fonts shown with the pointer over the unfocused field and with the focus. Writing copies the
    // attributes; they show at the next focus or pointer change.
    const FontWithColor& FontMouseOver() const { return fontMouseOver_; }
    void SetFontMouseOver(const FontWithColor& value);
    const FontWithColor& FontEditing() const { return fontEditing_; }
    void SetFontEditing(const FontWithColor& value);

    // The font shown without focus and pointer: the owner's font at creation, the field's own font
    // after loading.
    const FontWithColor& NormalFont() const { return normalFont_; }
    bool MouseInside() const { return mouseInside_; }

    // After the stored settings are applied: the field's own font becomes the normal font.
    void Loaded() override;

    // These hide the base's pair: they are raised after the look has changed.
    NotifyEvent onMouseEnter;
    NotifyEvent onMouseLeave;

protected:
    void CreateParams(uint32_t& style) override;
    void DoEnter() override;
    void DoExit() override;
    void KeyPress(char& key) override;
    void CMMouseEnter() override;
    void CMMouseLeave() override;

private:
    // Writes the text back normalised to the edit mode, the range and the decimals; nothing in
    // text mode.
    void NormalizeText();

    EditFieldMode editMode_ = mTextEdit;
    int32_t decimals_ = 2;
    bool wordwrap_ = false;
    TAlignment alignment_ = taLeftJustify;
    ColorValue colorIn_ = RGBColor(202, 255, 202);
    ColorValue colorOut_ = clWhite;
    bool multiline_ = false;
    ColorValue colorMouse_ = RGBColor(255, 255, 183);
    bool mouseInside_ = false;
    bool valueRange_ = false;
    double valueMin_ = 0.0;
    double valueMax_ = 0.0;
    FontWithColor normalFont_;
    FontWithColor fontEditing_;
    FontWithColor fontMouseOver_;
};

} // namespace pellora
