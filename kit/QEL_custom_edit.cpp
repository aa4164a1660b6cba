/*
 * Passes the base control's pointer enter and leave notifications on as the field's two events.
 */
#include "kit/QEL_custom_edit.h"

TQEL_Custom_Edit::TQEL_Custom_Edit(QWidget* parent) : TQEL_EditControl(parent) {}

void TQEL_Custom_Edit::CMMouseEnter()
{
    RaiseEvent(OnMouseEnter, this);
}

void TQEL_Custom_Edit::CMMouseLeave()
{
    RaiseEvent(OnMouseLeave, this);
}
