#include "pages/BridgedPage.h"

namespace ql {

void BridgedPage::setBridge(QObject* bridge) {
    auto* b = qobject_cast<ModelBridge*>(bridge);
    if (b == bridge_) return;
    disconnect(connection_);
    bridge_ = b;
    if (b) connection_ = connect(b, &ModelBridge::changed, this, [this] { update(); });
    emit bridgeChanged();
    update();
}

}  // namespace ql
