/*
 * Builds the kit's edit field on EditFieldBase. Each property setter stores its value and then
 * does one of three things. Mode, decimals and bounds normalise the text and repaint; wrap,
 * alignment and multiline remake the inner editor; colours and fonts only repaint. NormalizeText
 * hands the field's settings to edit_text as NumberRules and writes the result back, on Enter and
 * when the focus leaves. Focus and pointer handlers switch background and font together.
 */
#include "kit/edit_field.h"

#include "kit/contact.h"
#include "kit/decimal_separator.h"
#include "platform/cp1252.h"

#include <stdexcept>

namespace pellora {

namespace {

// Carriage return, the code Enter arrives as in KeyPress.
constexpr char kEnter = 13;

// The widget the field sits on, once the owner has been checked to be a form.
QWidget* ParentForOwner(QWidget* owner, QWidget* parent)
{
    // This runs inside the base initialiser, so a wrong owner throws before any widget is built.
    if (owner == nullptr || !owner->isWindow())
        throw std::invalid_argument("EditField needs a form (a top-level window) as its owner");
    return parent ? parent : owner;
}

} // namespace

EditField::EditField(QWidget* owner, QWidget* parent) : EditFieldBase(ParentForOwner(owner, parent))
{
    version = QStringLiteral("r1.11/") + QString::fromLatin1(kKitContactAddress);
    SetColor(clWhite);
    normalFont_.font = owner->font();
    normalFont_.color = clWindowText;
    // Both state fonts start as copies of the normal font, so until they are set the looks differ
    // only in background.
    fontMouseOver_ = normalFont_;
    fontEditing_ = normalFont_;
    mouseInside_ = false;
    resize(80, 22);
}

void EditField::SetEditMode(EditFieldMode value)
{
    if (value == editMode_) return;
    editMode_ = value;
    NormalizeText();
    update();
}

void EditField::SetDecimals(int32_t value)
{
    if (value == decimals_) return;
    decimals_ = value;
    NormalizeText();
    update();
}

void EditField::SetWordwrap(bool value)
{
    if (value == wordwrap_) return;
    wordwrap_ = value;
    RecreateWnd();
}

void EditField::SetAlignment(TAlignment value)
{
    if (value == alignment_) return;
    alignment_ = value;
    RecreateWnd();
}

void EditField::SetMultiline(bool value)
{
    if (value == multiline_) return;
    multiline_ = value;
    RecreateWnd();
}

void EditField::SetColorIn(ColorValue value)
{
    if (value == colorIn_) return;
    colorIn_ = value;
    update();
}

void EditField::SetColorOut(ColorValue value)
{
    if (value == colorOut_) return;
    colorOut_ = value;
    update();
}

void EditField::SetColorMouse(ColorValue value)
{
    if (value == colorMouse_) return;
    colorMouse_ = value;
    update();
}

void EditField::SetValueMin(double value)
{
    // Example: with min 0 and max 10, SetValueMin(10) and SetValueMin(12) are ignored while
    // SetValueMin(-5) is taken.
    if (!(value != valueMin_ && value < valueMax_)) return;
    valueMin_ = value;
    NormalizeText();
    update();
}

void EditField::SetValueMax(double value)
{
    if (!(value != valueMax_ && value > valueMin_)) return;
    valueMax_ = value;
    NormalizeText();
    update();
}

void EditField::SetFontMouseOver(const FontWithColor& value)
{
    // This checks the address, not the value: an equal font held by another object is still
    // copied.
    if (&value == &fontMouseOver_) return;
    fontMouseOver_ = value;
    if (mouseInside_) update();
}

void EditField::SetFontEditing(const FontWithColor& value)
{
    if (&value == &fontEditing_) return;
    fontEditing_ = value;
    if (Focused()) update();
}

void EditField::Loaded()
{
    EditFieldBase::Loaded();
    normalFont_ = Font();
}

void EditField::CreateParams(uint32_t& style)
{
    EditFieldBase::CreateParams(style);
    // Dropping automatic horizontal scrolling lets lines wrap at the right edge instead of
    // scrolling past it.
    if (wordwrap_) style &= ~ES_AUTOHSCROLL;
    switch (alignment_) {
    case taLeftJustify: style |= ES_LEFT; break;
    case taRightJustify: style |= ES_RIGHT; break;
    case taCenter: style |= ES_CENTER; break;
    }
    if (multiline_) style |= ES_MULTILINE;
}

void EditField::NormalizeText()
{
    if (editMode_ == mTextEdit) return;
    NumberRules rules;
    rules.mode = editMode_;
    rules.valueRange = valueRange_;
    rules.valueMin = valueMin_;
    rules.valueMax = valueMax_;
    rules.decimals = decimals_;
    rules.decimalSeparator = DecimalSeparator();
    // The rules work on windows-1252 bytes, so the text is converted there and back around the
    // normalisation.
    const std::string text = Utf8ToCp1252(Text().toStdString());
    SetText(QString::fromStdString(Cp1252ToUtf8(NormalizedEditText(text, rules))));
}

void EditField::KeyPress(char& key)
{
    // A refused key becomes 0 before the base sees it; Enter always passes the filter, so it
    // reaches the normalisation below.
    if (!EditModeAcceptsKey(editMode_, key, DecimalSeparator())) key = 0;
    if (key == kEnter) NormalizeText();
    EditFieldBase::KeyPress(key);
}

void EditField::DoEnter()
{
    SetColor(colorIn_);
    SetFont(fontEditing_);
    update();
    EditFieldBase::DoEnter();
}

void EditField::DoExit()
{
    SetColor(colorOut_);
    // The text is normalised before EditFieldBase::DoExit runs, so the base sees the final text.
    NormalizeText();
    SetFont(normalFont_);
    update();
    EditFieldBase::DoExit();
}

void EditField::CMMouseEnter()
{
    mouseInside_ = true;
    // With the focus the background stays the editing colour; otherwise the pointer colours take
    // over.
    if (Focused()) {
        SetColor(colorIn_);
        SetFont(normalFont_);
    } else {
        SetColor(colorMouse_);
        SetFont(fontMouseOver_);
    }
    update();
    RaiseEvent(onMouseEnter, this);
}

void EditField::CMMouseLeave()
{
    mouseInside_ = false;
    // A focused field returns to the editing look; an unfocused one returns to the normal look.
    if (Focused()) {
        SetColor(colorIn_);
        SetFont(fontEditing_);
    } else {
        SetColor(colorOut_);
        SetFont(normalFont_);
    }
    update();
    RaiseEvent(onMouseLeave, this);
}

} // namespace pellora
