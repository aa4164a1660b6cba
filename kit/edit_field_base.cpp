/*
 * Gives the edit control the two pointer handlers, each raising its event only when a handler is
 * assigned.
 */
#include "kit/edit_field_base.h"

namespace pellora {

EditFieldBase::EditFieldBase(QWidget* parent) : EditControl(parent)
{
}

void EditFieldBase::CMMouseEnter()
{
    RaiseEvent(onMouseEnter, this);
}

void EditFieldBase::CMMouseLeave()
{
    RaiseEvent(onMouseLeave, this);
}

} // namespace pellora
