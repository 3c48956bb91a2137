#pragma once

// The window's content over a model with the shipped catalogue, drawn
// off-screen: helpers to build the root view, let the event loop run, find
// items by object name and read pixels.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

#include "GuiApp.h"
#include "shell/app/Chrome.h"
#include "shell/app/ShellModule.h"
#include "bridge/ModelBridge.h"
#include "tests/shell/ShellFixture.h"

namespace ql::test {

class ShellUi : public ShellFixture {
protected:
    std::unique_ptr<ModelBridge> bridge;

    void SetUp() override {
        ShellModule::registerTypes();
        ModelBridge::driveFromEventLoop(queue);
        bridge = std::make_unique<ModelBridge>(model);
    }

    // Lets queued work, the bridge's signal and the scene settle.
    static void settle(int ms = 60) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    template <class Pred>
    static bool waitFor(Pred done, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    std::unique_ptr<QObject> make(const char* file, QVariantMap props) {
        QQmlComponent component(&engine(), QUrl(QString(ShellModule::qmlFolder) + file));
        if (!component.isReady()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        std::unique_ptr<QObject> made(component.createWithInitialProperties(props));
        EXPECT_TRUE(made) << component.errorString().toStdString();
        return made;
    }
    std::unique_ptr<QObject> root(bool dark) {
        return make("RootView.qml", {{"bridge", QVariant::fromValue(bridge.get())}, {"darkScheme", dark}});
    }

    // A window of its own at the given size holding `item`, shown.
    struct Shown {
        std::unique_ptr<QQuickWindow> window;
        QImage grab() {
            settle(150);
            return window->grabWindow();
        }
    };
    static Shown show(QQuickItem* item, QSize size) {
        Shown s{std::make_unique<QQuickWindow>()};
        s.window->setGeometry(0, 0, size.width(), size.height());
        item->setParentItem(s.window->contentItem());
        item->setSize(size);
        s.window->show();
        settle(200);
        return s;
    }

    // Items by object name in the visual tree, which holds the delegates of
    // views and, from the window's root, the open pop-ups too.
    static void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
        if (!item) return;
        if (item->objectName() == name) out.push_back(item);
        for (QQuickItem* child : item->childItems()) collect(child, name, out);
    }
    static QList<QQuickItem*> findAll(QObject* under, const QString& name) {
        auto* item = qobject_cast<QQuickItem*>(under);
        if (item && item->window()) item = item->window()->contentItem();
        QList<QQuickItem*> out;
        collect(item, name, out);
        return out;
    }
    static QQuickItem* find(QObject* under, const QString& name) {
        auto* item = qobject_cast<QQuickItem*>(under);
        QList<QQuickItem*> out;
        collect(item, name, out);
        if (out.isEmpty()) out = findAll(under, name);
        return out.value(0);
    }
    static Chrome* chromeOf(QObject* rootView) { return rootView->property("chrome").value<Chrome*>(); }
    static QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
    static QColor token(QObject* rootView, const char* name) {
        return rootView->property("theme").value<QObject*>()->property(name).value<QColor>();
    }
};

}  // namespace ql::test
