/*
 * Passes each pointer enter and leave to QLabel first, then raises the matching event with the
 * label as sender.
 */
#include "kit/link_label_base.h"

namespace pellora {

LinkLabelBase::LinkLabelBase(QWidget* parent) : QLabel(parent)
{
}

void LinkLabelBase::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    RaiseEvent(onMouseEnter, this);
}

void LinkLabelBase::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    RaiseEvent(onMouseLeave, this);
}

} // namespace pellora
