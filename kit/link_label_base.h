#pragma once
// The kit's base for labels: a QLabel with the revision text `version` and the two pointer events.
#include "kit/events.h"

#include <QLabel>
#include <QString>

namespace pellora {

class LinkLabelBase : public QLabel {
    Q_OBJECT
    // Read and written directly; never saved with a window's stored layout.
    Q_PROPERTY(QString Version MEMBER version STORED false)

public:
    explicit LinkLabelBase(QWidget* parent = nullptr);

    QString version;
    NotifyEvent onMouseEnter; // raised when the pointer enters the label
    NotifyEvent onMouseLeave; // raised when the pointer leaves the label

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

} // namespace pellora
