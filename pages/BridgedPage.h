#pragma once

#include <QObject>
#include <QPointer>

#include "shell/bridge/ModelBridge.h"

namespace ql {

// The common part of the catalogue pages' QML objects: takes the bridge and
// recomputes from the plain page logic whenever the model has changed.
class BridgedPage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* bridge READ bridge WRITE setBridge NOTIFY bridgeChanged)

public:
    using QObject::QObject;

    QObject* bridge() const { return bridge_; }
    void setBridge(QObject* bridge);

signals:
    void bridgeChanged();
    // Every shown value may have moved.
    void stateChanged();

protected:
    // Null until a bridge is given.
    AppModel* model() const { return bridge_ ? &bridge_->model() : nullptr; }
    ModelBridge* modelBridge() const { return bridge_; }
    virtual void refresh() = 0;
    void update() {
        if (model()) refresh();
        emit stateChanged();
    }

private:
    QPointer<ModelBridge> bridge_;
    QMetaObject::Connection connection_;
};

}  // namespace ql
