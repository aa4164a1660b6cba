/*
 * Refuses a candidate text that is longer than the current one and wider, in the field's font,
 * than the room left inside the contents rect.
 */
#include "kit/QEL_fit_width_validator.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>

namespace {

// The gap a QLineEdit keeps between its frame and its text on each side.
constexpr int kLineEditTextGap = 2;

} // namespace

TQEL_FitWidthValidator::TQEL_FitWidthValidator(QLineEdit* edit) : QValidator(edit), edit_(edit) {}

QValidator::State TQEL_FitWidthValidator::validate(QString& input, int& /*position*/) const
{
    // edit_ is a QPointer, so once the field is destroyed every input is acceptable.
    if (!edit_) return Acceptable;
    // Deleting, or replacing with no more characters, stays allowed even when the text is already
    // too wide.
    if (input.size() <= edit_->text().size()) return Acceptable;
    const QFontMetrics metrics(edit_->font());
    return metrics.horizontalAdvance(input) <= AvailableWidth() ? Acceptable : Invalid;
}

int TQEL_FitWidthValidator::AvailableWidth() const
{
    const QMargins margins = edit_->textMargins();
    const int frame = edit_->hasFrame() ? edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit_) : 0;
    // Example: contents width 100, margins 0, frame 1: 100 - 0 - 0 - 2 - 4 = 94 pixels.
    return edit_->contentsRect().width() - margins.left() - margins.right() - 2 * frame - 2 * kLineEditTextGap;
}
