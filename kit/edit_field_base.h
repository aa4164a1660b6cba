#pragma once
// The kit's base for edit fields: the standard edit control with the revision text `version` and
// the two pointer events.
#include "kit/edit_control.h"
#include "kit/events.h"

#include <QString>

namespace pellora {

class EditFieldBase : public EditControl {
    Q_OBJECT
    // Read and written directly; never part of a stored design.
    Q_PROPERTY(QString Version MEMBER version STORED false)

public:
    explicit EditFieldBase(QWidget* parent = nullptr);

    QString version;
    NotifyEvent onMouseEnter; // raised when the pointer enters the field
    NotifyEvent onMouseLeave; // raised when the pointer leaves the field

protected:
    void CMMouseEnter() override;
    void CMMouseLeave() override;
};

} // namespace pellora
