#pragma once
// Input rule of a single-line field that does not scroll horizontally: typing or pasting that would
// make the text wider than the visible area is refused, as in an edit window without automatic
// horizontal scrolling. Shortening a text that is already too wide stays allowed.
#include <QPointer>
#include <QValidator>

class QLineEdit;

class TQEL_FitWidthValidator : public QValidator {
    Q_OBJECT

public:
    explicit TQEL_FitWidthValidator(QLineEdit* edit);

    State validate(QString& input, int& position) const override;

private:
    // The width in pixels that the text may take inside the field's frame.
    int AvailableWidth() const;

    QPointer<QLineEdit> edit_;
};
