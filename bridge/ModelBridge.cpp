#include "bridge/ModelBridge.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>
#include <vector>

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

namespace {

// What the queue's wake-up hook reaches: the application while it lives,
// and the queue only weakly (a hook that held its own queue would keep it,
// and everything posted to it, for ever). The hook runs on any thread, so
// the application is cleared and used under one lock.
struct Waker {
    std::mutex mutex;
    QObject* target = nullptr;
    MainQueue::Weak queue;

    void wake() {
        std::lock_guard lock(mutex);
        if (!target) return;
        QMetaObject::invokeMethod(
            target, [q = queue] { if (auto queue = q.lock()) queue->runPending(); }, Qt::QueuedConnection);
    }
};

std::mutex wakersMutex;
std::vector<std::weak_ptr<Waker>> wakers;
bool routineAdded = false;  // for the application of now

// Runs first thing when the application object goes, before any of it is
// freed: from then on a worker's post wakes nobody.
void forgetApplication() {
    std::vector<std::weak_ptr<Waker>> all;
    {
        std::lock_guard lock(wakersMutex);
        all.swap(wakers);
        routineAdded = false;
    }
    for (const auto& weak : all) {
        auto waker = weak.lock();
        if (!waker) continue;
        {
            std::lock_guard lock(waker->mutex);
            waker->target = nullptr;
        }
        if (auto queue = waker->queue.lock()) queue->setWakeup({});
    }
}

}  // namespace

void ModelBridge::driveFromEventLoop(const MainQueue& queue) {
    queue.adoptCurrentThread();
    auto waker = std::make_shared<Waker>();
    waker->target = QCoreApplication::instance();
    waker->queue = queue.weak();
    {
        std::lock_guard lock(wakersMutex);
        std::erase_if(wakers, [](const std::weak_ptr<Waker>& w) { return w.expired(); });
        wakers.push_back(waker);
        if (waker->target && !routineAdded) {
            routineAdded = true;
            qAddPostRoutine(forgetApplication);
        }
    }
    queue.setWakeup([waker] { waker->wake(); });
    // Work posted before the hook was set.
    waker->wake();
}

}  // namespace ql
