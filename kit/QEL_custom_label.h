#pragma once
// The kit's base for labels: a QLabel with the revision text `Version` and the two pointer events.
#include "kit/QEL_events.h"

#include <QLabel>
#include <QString>

class TQEL_Custom_Label : public QLabel {
    Q_OBJECT
    // Read and written directly; never saved with a window's stored layout.
    Q_PROPERTY(QString Version MEMBER Version STORED false)

public:
    explicit TQEL_Custom_Label(QWidget* parent = nullptr);

    QString Version;
    TNotifyEvent OnMouseEnter; // raised when the pointer enters the label
    TNotifyEvent OnMouseLeave; // raised when the pointer leaves the label

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
