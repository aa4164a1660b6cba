#pragma once
// The kit's base for components without a window: a QObject that carries the component's
// revision text `version` ("r<major>.<minor>/" and the contact address).
#include <QObject>
#include <QString>

namespace pellora {

class KitComponent : public QObject {
    Q_OBJECT
    // Read and written directly; never saved with a window's stored layout.
    Q_PROPERTY(QString Version MEMBER version STORED false)

public:
    explicit KitComponent(QObject* owner = nullptr) : QObject(owner) {}

    QString version;
};

} // namespace pellora
