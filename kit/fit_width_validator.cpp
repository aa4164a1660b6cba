/*
 * Enforces the width rule as a QValidator on the line edit. validate accepts a text that is no
 * longer than the last accepted one, or whose width in the field's font fits AvailableWidth, and
 * records its length. SetTextUnchecked lifts the rule around setText.
 */
#include "kit/fit_width_validator.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>

namespace pellora {

namespace {

// The gap a QLineEdit keeps between its frame and its text on each side.
constexpr int kLineEditTextGap = 2;

} // namespace

FitWidthValidator::FitWidthValidator(QLineEdit* edit) : QValidator(edit), edit_(edit)
{
    acceptedLength_ = edit->text().size();
}

QValidator::State FitWidthValidator::validate(QString& input, int& /*position*/) const
{
    // A deleted edit, tracked by QPointer, turns the rule off.
    const bool fits = !edit_ || acceptAll_ || input.size() <= acceptedLength_ ||
                      QFontMetrics(edit_->font()).horizontalAdvance(input) <= AvailableWidth();
    if (!fits) return Invalid;
    acceptedLength_ = input.size();
    return Acceptable;
}

void FitWidthValidator::SetTextUnchecked(const QString& text)
{
    if (!edit_) return;
    acceptAll_ = true;
    edit_->setText(text);
    acceptAll_ = false;
    acceptedLength_ = text.size();
}

int FitWidthValidator::AvailableWidth() const
{
    const QMargins margins = edit_->textMargins();
    const int frame = edit_->hasFrame() ? edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit_) : 0;
    return edit_->contentsRect().width() - margins.left() - margins.right() - 2 * frame - 2 * kLineEditTextGap;
}

} // namespace pellora
