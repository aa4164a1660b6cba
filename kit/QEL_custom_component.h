#pragma once
// The kit's base for components without a window: a QObject that carries the component's
// revision text `Version` ("r<major>.<minor>/" and the contact address).
#include <QObject>
#include <QString>

class TQEL_Custom_Component : public QObject {
    Q_OBJECT
    // Read and written directly; never saved with a window's stored layout.
    Q_PROPERTY(QString Version MEMBER Version STORED false)

public:
    explicit TQEL_Custom_Component(QObject* owner = nullptr) : QObject(owner) {}

    QString Version;
};
