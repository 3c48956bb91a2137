/*
 * Links the end of the process to the main window being hidden. Without a tray, closed() waits for
 * the model to go idle and then calls quit_ if the window is still hidden. The model is held
 * weakly, so handOver() and closed() each lock it before use.
 */
#include "shell/app/WindowLife.h"

#include <QCoreApplication>

#include "core/Log.h"
#include "model/AppModel.h"

namespace ql {

WindowLife::WindowLife(std::shared_ptr<AppModel> model, QWindow& window, bool tray, std::function<void()> quit,
                       QObject* parent)
    : QObject(parent), model_(model), window_(&window), tray_(tray), quit_(std::move(quit)) {
    if (!quit_) quit_ = [] { QCoreApplication::quit(); };
    connect(&window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) closed();
    });
}

void WindowLife::handOver(const std::string& message) {
    auto model = model_.lock();
    if (!model) return;
    Log::write(message.empty() ? "a later start asked for the window" : "a later start handed over a link");
    // Even a link that is refused comes with the window, so its toast is seen.
    model->platform().activate();
    if (!message.empty()) model->handleLink(message);
}

void WindowLife::closed() {
    if (tray_) return;
    auto model = model_.lock();
    // With the model gone there are no jobs to wait for.
    if (!model) {
        quit_();
        return;
    }
    if (!model->activeJobs().empty()) Log::write("window closed: ending once the jobs are done");
    // The idle callback can run after this object is destroyed, so it checks a QPointer rather
    // than trusting `this`.
    QPointer<WindowLife> self(this);
    model->whenIdle().onDone([self](const Task<void>&) {
        // Opened again meanwhile: the Center stays.
        if (self && self->window_ && !self->window_->isVisible()) self->quit_();
    });
}

}  // namespace ql
