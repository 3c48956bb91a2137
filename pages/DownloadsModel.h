#pragma once

#include "pages/BridgedPage.h"
#include "bridge/KeyedListModel.h"

namespace ql {

// The Downloads page: the queue newest first, "Cancel all", "Clear finished".
class DownloadsModel : public BridgedPage {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* jobs READ jobs CONSTANT)

public:
    explicit DownloadsModel(QObject* parent = nullptr);

    QObject* jobs() { return &jobs_; }

    Q_INVOKABLE void cancelAll();
    Q_INVOKABLE void clearFinished();
    Q_INVOKABLE void openLibrary();

protected:
    QVariantMap compute(AppModel& model) override;

private:
    KeyedListModel jobs_;
};

}  // namespace ql
