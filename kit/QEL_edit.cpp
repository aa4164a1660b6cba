/*
 * Implements the kit's text field. Each setter ignores an unchanged value. Otherwise it stores the
 * value and then either normalises the text and repaints, recreates the inner editor, or only
 * repaints. Focus and pointer handlers switch the background and font among the in, out and
 * mouse-over sets. Key presses are filtered by the edit mode. NormalizeText gathers mode, range
 * and decimals into a rules value and rewrites the text through NormalizedEditText.
 */
#include "kit/QEL_edit.h"

#include "kit/QEL_contact.h"
#include "kit/QEL_decimal_separator.h"
#include "platform/cp1252.h"

#include <stdexcept>

namespace {

constexpr char kEnter = 13;

// The widget the field sits on, once the owner has been checked to be a form.
QWidget* ParentForOwner(QWidget* owner, QWidget* parent)
{
    // This runs inside the base constructor's argument, so a missing or non-window owner throws
    // before any widget is built.
    if (owner == nullptr || !owner->isWindow())
        throw std::invalid_argument("TQEL_edit needs a form (a top-level window) as its owner");
    return parent ? parent : owner;
}

} // namespace

TQEL_edit::TQEL_edit(QWidget* owner, QWidget* parent) : TQEL_Custom_Edit(ParentForOwner(owner, parent))
{
    Version = QStringLiteral("r1.11/") + QString::fromLatin1(kKitContactAddress);
    SetColor(clWhite);
    // The normal font starts as the owner's font with the window-text colour, and the editing and
    // mouse-over fonts start as copies of it.
    normalFont_.Font = owner->font();
    normalFont_.Color = clWindowText;
    fontMouseOver_ = normalFont_;
    fontEditing_ = normalFont_;
    mouseInside_ = false;
    resize(80, 22);
}

void TQEL_edit::SetEditMode(tqeleditmode value)
{
    if (value == editMode_) return;
    editMode_ = value;
    NormalizeText();
    update();
}

void TQEL_edit::SetDecimals(int32_t value)
{
    if (value == decimals_) return;
    decimals_ = value;
    NormalizeText();
    update();
}

void TQEL_edit::SetWordwrap(bool value)
{
    if (value == wordwrap_) return;
    wordwrap_ = value;
    RecreateWnd();
}

void TQEL_edit::SetAlignment(TAlignment value)
{
    if (value == alignment_) return;
    alignment_ = value;
    RecreateWnd();
}

void TQEL_edit::SetMultiline(bool value)
{
    if (value == multiline_) return;
    multiline_ = value;
    RecreateWnd();
}

void TQEL_edit::SetColorIn(TColor value)
{
    if (value == colorIn_) return;
    colorIn_ = value;
    update();
}

void TQEL_edit::SetColorOut(TColor value)
{
    if (value == colorOut_) return;
    colorOut_ = value;
    update();
}

void TQEL_edit::SetColorMouse(TColor value)
{
    if (value == colorMouse_) return;
    colorMouse_ = value;
    update();
}

void TQEL_edit::SetValueMin(double value)
{
    // With the default min and max of 0, SetValueMin(5) is ignored because 5 is not below 0, so
    // raise the maximum first (SetValueMax(10) is taken, then SetValueMin(5)).
    if (!(value != valueMin_ && value < valueMax_)) return;
    valueMin_ = value;
    NormalizeText();
    update();
}

void TQEL_edit::SetValueMax(double value)
{
    if (!(value != valueMax_ && value > valueMin_)) return;
    valueMax_ = value;
    NormalizeText();
    update();
}

void TQEL_edit::SetFontMouseOver(const TQEL_font& value)
{
    // Compares addresses, not contents: only passing the field's own member back is skipped, and
    // an equal copy is still assigned.
    if (&value == &fontMouseOver_) return;
    fontMouseOver_ = value;
    if (mouseInside_) update();
}

void TQEL_edit::SetFontEditing(const TQEL_font& value)
{
    if (&value == &fontEditing_) return;
    fontEditing_ = value;
    if (Focused()) update();
}

void TQEL_edit::Loaded()
{
    TQEL_Custom_Edit::Loaded();
    // Replaces the constructor's choice with the font the stored settings gave the field.
    normalFont_ = Font();
}

void TQEL_edit::CreateParams(uint32_t& style)
{
    TQEL_Custom_Edit::CreateParams(style);
    // Word wrap clears a style bit the base may have set; alignment and multiline only add bits.
    if (wordwrap_) style &= ~ES_AUTOHSCROLL;
    switch (alignment_) {
    case taLeftJustify: style |= ES_LEFT; break;
    case taRightJustify: style |= ES_RIGHT; break;
    case taCenter: style |= ES_CENTER; break;
    }
    if (multiline_) style |= ES_MULTILINE;
}

void TQEL_edit::NormalizeText()
{
    // Free text is never rewritten; in other modes the range, decimals and separator in effect at
    // this call decide the result.
    if (editMode_ == mTextEdit) return;
    tqelnumberrules rules;
    rules.mode = editMode_;
    rules.valueRange = valueRange_;
    rules.valueMin = valueMin_;
    rules.valueMax = valueMax_;
    rules.decimals = decimals_;
    rules.decimalSeparator = DecimalSeparator();
    // The text is converted to windows-1252 bytes for the rules and back to UTF-8 before it is
    // written.
    const std::string text = Utf8ToCp1252(Text().toStdString());
    SetText(QString::fromStdString(Cp1252ToUtf8(NormalizedEditText(text, rules))));
}

void TQEL_edit::KeyPress(char& key)
{
    // A refused key becomes 0 before the check for Enter, so an Enter the mode refuses does not
    // normalise.
    if (!EditModeAcceptsKey(editMode_, key, DecimalSeparator())) key = 0;
    if (key == kEnter) NormalizeText();
    TQEL_Custom_Edit::KeyPress(key);
}

void TQEL_edit::DoEnter()
{
    SetColor(colorIn_);
    SetFont(fontEditing_);
    update();
    TQEL_Custom_Edit::DoEnter();
}

void TQEL_edit::DoExit()
{
    SetColor(colorOut_);
    // Leaving the field is where a typed number gets clamped and formatted.
    NormalizeText();
    SetFont(normalFont_);
    update();
    TQEL_Custom_Edit::DoExit();
}

void TQEL_edit::CMMouseEnter()
{
    mouseInside_ = true;
    // With the focus, the background stays ColorIn and the normal font is shown; without it, the
    // mouse-over colour and font are shown.
    if (Focused()) {
        SetColor(colorIn_);
        SetFont(normalFont_);
    } else {
        SetColor(colorMouse_);
        SetFont(fontMouseOver_);
    }
    update();
    // This uses the class's own OnMouseEnter, which hides the base's member, and raises it after
    // the look has changed.
    RaiseEvent(OnMouseEnter, this);
}

void TQEL_edit::CMMouseLeave()
{
    mouseInside_ = false;
    // Restores the focused look (ColorIn, editing font) or the unfocused one (ColorOut, normal
    // font).
    if (Focused()) {
        SetColor(colorIn_);
        SetFont(fontEditing_);
    } else {
        SetColor(colorOut_);
        SetFont(normalFont_);
    }
    update();
    RaiseEvent(OnMouseLeave, this);
}
