#pragma once

// The widgets application of the desktop tests, as the windowed app has it,
// on the offscreen platform and a session bus of the program's own (so no
// test speaks to the desktop of whoever runs it).

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <signal.h>

namespace ql::test {

// A private dbus-daemon, made before the application first uses the bus.
class PrivateBus {
public:
    PrivateBus() {
        FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!out) return;
        char line[512];
        if (std::fgets(line, sizeof line, out)) address_ = std::string(line).substr(0, std::string(line).find('\n'));
        if (std::fgets(line, sizeof line, out)) pid_ = std::atoi(line);
        ::pclose(out);
        if (!address_.empty()) qputenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str());
    }
    ~PrivateBus() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    const std::string& address() const { return address_; }

private:
    std::string address_;
    int pid_ = 0;
};

// Made on first use, after the program's private home.
inline QApplication& desktopApp() {
    static PrivateBus bus;
    static int argc = 1;
    static char name[] = "qltest";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *instance;
}

}  // namespace ql::test
