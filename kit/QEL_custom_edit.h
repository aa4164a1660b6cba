#pragma once
// The kit's base for edit fields: the standard edit control with the revision text `Version` and
// the two pointer events.
#include "kit/QEL_edit_control.h"
#include "kit/QEL_events.h"

#include <QString>

class TQEL_Custom_Edit : public TQEL_EditControl {
    Q_OBJECT
    // Read and written directly; never part of a stored design.
    Q_PROPERTY(QString Version MEMBER Version STORED false)

public:
    explicit TQEL_Custom_Edit(QWidget* parent = nullptr);

    QString Version;
    TNotifyEvent OnMouseEnter; // raised when the pointer enters the field
    TNotifyEvent OnMouseLeave; // raised when the pointer leaves the field

protected:
    void CMMouseEnter() override;
    void CMMouseLeave() override;
};
