/*
 * Raises OnMouseEnter and OnMouseLeave after QLabel's own enter and leave handling has run.
 */
#include "kit/QEL_custom_label.h"

TQEL_Custom_Label::TQEL_Custom_Label(QWidget* parent) : QLabel(parent) {}

void TQEL_Custom_Label::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    RaiseEvent(OnMouseEnter, this);
}

void TQEL_Custom_Label::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    RaiseEvent(OnMouseLeave, this);
}
