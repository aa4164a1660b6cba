#pragma once
// Input rule of a single-line field that does not scroll horizontally: typing or pasting that would
// make the text longer and wider than the visible area is refused, as in an edit window without
// automatic horizontal scrolling. Shortening a text that is already too wide stays allowed, and a
// text set by the program is taken as it is.
#include <QPointer>
#include <QValidator>

class QLineEdit;

namespace pellora {

class FitWidthValidator : public QValidator {
    Q_OBJECT

public:
    explicit FitWidthValidator(QLineEdit* edit);

    State validate(QString& input, int& position) const override;

    // Sets the field's text without the width rule (texts the program writes).
    void SetTextUnchecked(const QString& text);

private:
    // The width in pixels that the text may take inside the field's frame.
    int AvailableWidth() const;

    QPointer<QLineEdit> edit_;
    // Length of the last text that was accepted; the rule applies only to texts that grow.
    mutable qsizetype acceptedLength_ = 0;
    bool acceptAll_ = false;
};

} // namespace pellora
