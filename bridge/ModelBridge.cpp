#include "bridge/ModelBridge.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace ql {

ModelBridge::ModelBridge(std::shared_ptr<AppModel> model, QObject* parent)
    : QObject(parent), model_(std::move(model)) {
    subscription_ = model_->objectWillChange.subscribe([this] {
        // Told before the change: announce it once, after this turn's work.
        if (pending_) return;
        pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                pending_ = false;
                ++revision_;
                emit changed();
            },
            Qt::QueuedConnection);
    });
}

ModelBridge::~ModelBridge() { model_->objectWillChange.unsubscribe(subscription_); }

void ModelBridge::driveFromEventLoop(const MainQueue& queue) {
    queue.adoptCurrentThread();
    QObject* app = QCoreApplication::instance();
    MainQueue drained = queue;
    queue.setWakeup([app, drained] {
        QMetaObject::invokeMethod(app, [drained] { drained.runPending(); }, Qt::QueuedConnection);
    });
    // Work posted before the hook was set.
    QMetaObject::invokeMethod(app, [drained] { drained.runPending(); }, Qt::QueuedConnection);
}

}  // namespace ql
