#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>

namespace ql {

class AppModel;

// The main window in the Center's life. A later start's message brings it
// forward and opens its link. Without a tray, nothing could bring a closed
// window back but a later start, so closing it lets the jobs run on and
// ends the process once none waits or runs (at once when none does).
class WindowLife : public QObject {
public:
    // `quit` ends the process's event loop (the application's quit by default).
    WindowLife(std::shared_ptr<AppModel> model, QWindow& window, bool tray, std::function<void()> quit = {},
               QObject* parent = nullptr);

    // A message handed over by a later start, on the main queue; "" only
    // asks the window to come forward.
    void handOver(const std::string& message);

private:
    void closed();

    std::weak_ptr<AppModel> model_;
    QPointer<QWindow> window_;
    bool tray_;
    std::function<void()> quit_;
};

}  // namespace ql
