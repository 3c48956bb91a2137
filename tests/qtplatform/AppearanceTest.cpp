// The appearance against a stand-in for the desktop portal on a session bus
// of this program's own: asked without holding the window's thread, its
// answer applied when it comes, a late answer to an older choice dropped.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <functional>
#include <optional>
#include <string>

#include "DesktopApp.h"
#include "shell/app/QtPlatform.h"

namespace {

// The portal's Settings.Read for the colour scheme, answered only when told.
class FakePortal : public QDBusVirtualObject {
public:
    explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (message.interface() != QStringLiteral("org.freedesktop.portal.Settings") ||
            message.member() != QStringLiteral("Read"))
            return false;
        pending_.push_back(message);
        return true;
    }
    size_t asked() const { return pending_.size(); }
    // Answers the oldest question: 1 prefers dark, 2 prefers light.
    void answer(uint scheme) {
        const QDBusMessage call = pending_.front();
        pending_.erase(pending_.begin());
        bus_.send(call.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(scheme))))));
    }

private:
    QDBusConnection bus_;
    std::vector<QDBusMessage> pending_;
};

bool turnsUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace

TEST(Appearance, TheDesktopIsAskedWithoutWaitingAndALateAnswerOfAnOlderChoiceIsDropped) {
    ql::test::desktopApp();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no private session bus";
    QDBusConnection portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
    FakePortal portal(portalBus);
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    ASSERT_TRUE(portalBus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));

    ql::MainQueue queue;
    ql::QtPlatform platform(queue);
    // "system" asks the portal and returns at once; the answer applies when it comes.
    platform.applyAppearance("system");
    EXPECT_FALSE(platform.dark());
    ASSERT_TRUE(turnsUntil([&] { return portal.asked() == 1; }));
    portal.answer(1);
    EXPECT_TRUE(turnsUntil([&] { return platform.dark(); })) << "the portal's answer was not applied";

    // Asked again, then "light" chosen before the answer: the answer is too late.
    platform.applyAppearance("system");
    ASSERT_TRUE(turnsUntil([&] { return portal.asked() == 1; }));
    platform.applyAppearance("light");
    EXPECT_FALSE(platform.dark());
    portal.answer(1);
    // Time for the answer to arrive (the first one took far less).
    turnsUntil([] { return false; }, 300);
    EXPECT_FALSE(platform.dark()) << "an answer for an older choice won";

    portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
}
