#pragma once

#include <QObject>

#include <memory>

#include "core/MainQueue.h"
#include "model/AppModel.h"

namespace ql {

// The one QObject over the application model. Every view binds to
// `revision` (or listens to `changed`), which moves once per main-queue turn
// however many properties changed, so a burst of changes repaints once.
class ModelBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit ModelBridge(std::shared_ptr<AppModel> model, QObject* parent = nullptr);
    ~ModelBridge() override;

    AppModel& model() const { return *model_; }
    const std::shared_ptr<AppModel>& shared() const { return model_; }
    int revision() const { return revision_; }

    // Makes the Qt event loop of this thread drain `queue` whenever work is
    // posted to it, from any thread.
    static void driveFromEventLoop(const MainQueue& queue);

signals:
    void changed();

private:
    std::shared_ptr<AppModel> model_;
    ChangeSignal::Id subscription_ = 0;
    int revision_ = 0;
    bool pending_ = false;
};

}  // namespace ql
