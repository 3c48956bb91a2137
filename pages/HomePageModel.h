#pragma once

#include <optional>

#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "core/Scheduler.h"
#include "pages/BridgedPage.h"
#include "bridge/KeyedListModel.h"

namespace ql {

// The home page's values; its banner timer runs on the model's scheduler
// for as long as this object lives, so the page's rebuilds keep its rhythm.
class HomePageModel : public BridgedPage {
    Q_OBJECT
    QML_ELEMENT
    // The banner's slide; its "eased" entry says the slide came from the
    // timer, whose change is animated (a dot's is not).
    Q_PROPERTY(QVariantMap banner READ banner NOTIFY stateChanged)
    Q_PROPERTY(QObject* featured READ featured CONSTANT)
    Q_PROPERTY(QString installedSub READ installedSub NOTIFY stateChanged)
    Q_PROPERTY(QString installedLink READ installedLink NOTIFY stateChanged)
    Q_PROPERTY(QObject* installed READ installed CONSTANT)
    Q_PROPERTY(QObject* minis READ minis CONSTANT)
    Q_PROPERTY(QString brandLine READ brandLine NOTIFY stateChanged)
    Q_PROPERTY(QString centerVersion READ centerVersion NOTIFY stateChanged)

public:
    explicit HomePageModel(QObject* parent = nullptr);
    ~HomePageModel() override;

    QVariantMap banner() const { return banner_; }
    QObject* featured() { return &featured_; }
    QString installedSub() const { return installedSub_; }
    QString installedLink() const { return installedLink_; }
    QObject* installed() { return &installed_; }
    QObject* minis() { return &minis_; }
    QString brandLine() const { return brandLine_; }
    QString centerVersion() const { return centerVersion_; }

    Q_INVOKABLE void pressHero();
    Q_INVOKABLE void openProduct(const QString& id);
    Q_INVOKABLE void goLibrary();
    Q_INVOKABLE void followInstalledLink();
    Q_INVOKABLE void openStrip();
    Q_INVOKABLE void showSlide(int index);

protected:
    void recompute(AppModel& model) override;

private:
    void startTimer();
    void stopTimer();

    QVariantMap banner_;
    int shownSlide_ = -1;
    bool timerMoved_ = false;
    bool slideEased_ = false;
    KeyedListModel featured_;
    QString installedSub_;
    QString installedLink_;
    KeyedListModel installed_;
    KeyedListModel minis_;
    QString brandLine_;
    QString centerVersion_;
    // The scheduler the timer was set on, kept so the timer can be cancelled.
    std::shared_ptr<AppModel> timerModel_;
    std::optional<Scheduler::TimerId> timer_;
};

}  // namespace ql
