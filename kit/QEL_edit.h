#pragma once
// The kit's text field: an edit control that can restrict what is typed and normalise its text to
// an integer, a decimal number or a hexadecimal number (or leave it free text), clamp the number to
// a range, show decimal numbers with a fixed count of decimals, and change its background and font
// with the focus and with the pointer.
#include "kit/QEL_color.h"
#include "kit/QEL_custom_edit.h"
#include "kit/QEL_edit_text.h"
#include "kit/QEL_events.h"
#include "kit/QEL_font.h"

#include <cstdint>

class TQEL_edit : public TQEL_Custom_Edit {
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
    explicit TQEL_edit(QWidget* owner, QWidget* parent = nullptr);

    // What the text must be. Writing a different mode normalises the text.
    tqeleditmode EditMode() const { return editMode_; }
    void SetEditMode(tqeleditmode value);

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
    TColor ColorIn() const { return colorIn_; }
    void SetColorIn(TColor value);
    TColor ColorOut() const { return colorOut_; }
    void SetColorOut(TColor value);
    TColor ColorMouse() const { return colorMouse_; }
    void SetColorMouse(TColor value);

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
    const TQEL_font& FontMouseOver() const { return fontMouseOver_; }
    void SetFontMouseOver(const TQEL_font& value);
    const TQEL_font& FontEditing() const { return fontEditing_; }
    void SetFontEditing(const TQEL_font& value);

    // The font shown without focus and pointer: the owner's font at creation, the field's own font
    // after loading.
    const TQEL_font& NormalFont() const { return normalFont_; }
    bool MouseInside() const { return mouseInside_; }

    // After the stored settings are applied: the field's own font becomes the normal font.
    void Loaded() override;

    // These hide the base's pair: they are raised after the look has changed.
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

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

    tqeleditmode editMode_ = mTextEdit;
    int32_t decimals_ = 2;
    bool wordwrap_ = false;
    TAlignment alignment_ = taLeftJustify;
    TColor colorIn_ = RGBColor(202, 255, 202);
    TColor colorOut_ = clWhite;
    bool multiline_ = false;
    TColor colorMouse_ = RGBColor(255, 255, 183);
    bool mouseInside_ = false;
    bool valueRange_ = false;
    double valueMin_ = 0.0;
    double valueMax_ = 0.0;
    TQEL_font normalFont_;
    TQEL_font fontEditing_;
    TQEL_font fontMouseOver_;
};
