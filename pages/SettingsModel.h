#pragma once

#include "pages/BridgedPage.h"

namespace ql {

// The Settings page: every control writes one field at once.
class SettingsModel : public BridgedPage {
    Q_OBJECT
    QML_ELEMENT

public:
    using BridgedPage::BridgedPage;

    Q_INVOKABLE void setScope(const QString& value);
    Q_INVOKABLE void setAppearance(const QString& value);
    Q_INVOKABLE void setFormat(const QString& format, bool on);
    Q_INVOKABLE void setKeepDownloads(bool on);
    Q_INVOKABLE void setCheckUpdatesOnLaunch(bool on);
    Q_INVOKABLE void setNotifyUpdates(bool on);
    Q_INVOKABLE void setOpenAtLogin(bool on);
    // "Change…" of the download folder.
    Q_INVOKABLE void chooseFolder();
    Q_INVOKABLE void clearCache();
    // A row's button by its action name.
    Q_INVOKABLE void act(const QString& action);

protected:
    QVariantMap compute(AppModel& model) override;
    void shown(AppModel& model) override;

private:
    int64_t cacheBytes_ = 0;
};

}  // namespace ql
