// The desktop services of the windowed app against fakes of their D-Bus
// peers (the settings portal, the notification server, the file manager) on
// a private session bus that this test program starts for itself.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QUrl>

#include "TestEnv.h"
#include "core/Log.h"
#include "core/MainQueue.h"
#include "model/AppModel.h"
#include "shell/app/QtPlatform.h"

// POSIX leaves the declaration of this to the program; the bus daemon is spawned with it and so
// inherits the test's environment.
extern char** environ;

// Readable failures.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The well-known names, paths and interfaces the fakes take on the private bus. The tested side
// looks for its peers under these, so a typing error here would look like a missing service.
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// A session bus of our own: dbus-daemon with a configuration that lets
// anyone own any name, listening in a private folder.
class PrivateBus {
public:
    // Returns once the daemon has printed its address, so the bus accepts connections from then
    // on. Whatever goes wrong is thrown, since no test can run without the bus.
    PrivateBus() {
        const fs::path config = dir_ / "bus.conf";
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the daemon reads it.
        std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << dir_.path().string()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                 "<allow own=\"*\"/></policy></busconfig>";
        // Carries the daemon's standard output, where --print-address writes the address.
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, the write end becomes standard output; the read end is closed there
        // because the parent alone reads.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string arg = "--config-file=" + config.string();
        // argv wants pointers to writable characters, so the words are arrays and not string
        // literals.
        char daemon[] = "dbus-daemon", nofork[] = "--nofork", print[] = "--print-address";
        char* argv[] = {daemon, nofork, print, arg.data(), nullptr};
        // Looks the daemon up in PATH. posix_spawnp returns its error code directly and does not
        // report it through errno.
        const int rc = ::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            throw std::runtime_error("dbus-daemon did not start");
        }
        // Reads byte by byte up to the line feed, as the daemon keeps running and its output does
        // not end. The parent has closed its own write end, so a daemon that dies early ends the
        // loop instead of blocking it.
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
        ::close(out[0]);
        // Reached when the output ended before an address came, for instance because the daemon
        // refused its configuration.
        if (address_.empty()) throw std::runtime_error("dbus-daemon gave no address");
    }
    // Waits for the daemon to end after asking it to, so the folder with its socket is removed
    // when nobody uses it any more.
    ~PrivateBus() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // Constant once the constructor has finished, so it can be read from any thread.
    const std::string& address() const { return address_; }

private:
    ql::test::TempDir dir_;
    pid_t pid_ = -1;
    std::string address_;
};

// One peer object: answers each call with what `answer` makes of it.
class Peer : public QDBusVirtualObject {
public:
    // Has to be set before the object is registered, since a call may come in at any moment after
    // that, and calling an empty function throws.
    std::function<QDBusMessage(const QDBusMessage&)> answer;
    QString introspect(const QString&) const override { return {}; }
    // True tells Qt that the message has been dealt with; for false it would send an error reply
    // of its own.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        connection.send(answer(message));
        return true;
    }
};

// The desktop's side: the peers on a connection of their own, in a thread of
// their own, so that they answer while the tested side blocks in a call.
class FakeDesktop {
public:
    // Starts the thread first, then does all the bus work on it through onThread, so the
    // connection and the peers belong to that thread from the start.
    explicit FakeDesktop(const std::string& address) {
        thread_.start();
        context_ = new QObject;
        // Gives onThread a receiver on the other thread. An object can be moved just from the
        // thread it lives in, so this happens before any use.
        context_->moveToThread(&thread_);
        onThread([&] {
            // A connection under a name of its own, separate from the shared session connection of
            // the tested side, so calls really travel over the bus.
            bus_.emplace(
                QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("fake-desktop")));
            auto add = [&](Peer* peer, const QString& path, std::function<QDBusMessage(const QDBusMessage&)> answer) {
                // The peer is created on this thread too, as a parent must be of the same thread;
                // context_ then owns it and deletes it.
                peer->setParent(context_);
                peer->answer = std::move(answer);
                bus_->registerVirtualObject(path, peer);
            };
            add(new Peer, kPortalPath, [this](const QDBusMessage& m) { return portal(m); });
            add(new Peer, kNotificationsPath, [this](const QDBusMessage& m) { return notifications(m); });
            // An empty reply is enough: the caller learns that a file manager has taken the
            // request.
            add(new Peer, kFileManagerPath, [this](const QDBusMessage& m) {
                record(m);
                return m.createReply();
            });
            // The names come after the objects, so whoever finds a name on the bus also finds
            // something that answers behind it.
            bus_->registerService(kPortal);
            bus_->registerService(kNotifications);
            bus_->registerService(kFileManager);
        });
    }
    ~FakeDesktop() {
        // Connection and peers are taken down on the thread they live on, while its event loop
        // still runs.
        onThread([&] {
            bus_.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-desktop"));
            delete context_;
        });
        // Destroying a QThread that is still running ends the program, hence the wait for its loop
        // to finish.
        thread_.quit();
        thread_.wait();
    }

    // The portal's color-scheme: 1 dark, 2 light, 0 no preference; none: it knows no such setting.
    void setScheme(std::optional<uint> scheme) {
        // The peers read this on their own thread while a test sets it, so both sides take the
        // lock.
        std::lock_guard lock(m_);
        scheme_ = scheme;
    }
    void setNotificationsFail(bool fail) {
        std::lock_guard lock(m_);
        notifyFails_ = fail;
    }
    void setFileManager(bool present) {
        // Gives up or takes back the bus name alone; the object stays registered. Without an owner
        // for the name, a call to the file manager comes back as an error.
        onThread([&] {
            if (present)
                bus_->registerService(kFileManager);
            else
                bus_->unregisterService(kFileManager);
        });
    }
    // The portal's signal of a changed setting.
    void announce(const QString& group, const QString& key, uint value) {
        onThread([&] {
            // Does not touch scheme_: a service that reads the setting afterwards still gets what
            // setScheme left there. The tests use this to give services different views of the
            // desktop.
            QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kSettings, QStringLiteral("SettingChanged"));
            // The value sits in one variant here, whereas the reply to Read has two.
            signal << group << key << QVariant::fromValue(QDBusVariant(QVariant(value)));
            bus_->send(signal);
        });
    }

    std::vector<QDBusMessage> calls(const QString& member) const {
        // Hands out copies, so a test can look at them while further calls are recorded. The list
        // is not emptied between tests, so counts run on through the whole program.
        std::lock_guard lock(m_);
        std::vector<QDBusMessage> out;
        for (const auto& c : calls_)
            if (c.member() == member) out.push_back(c);
        return out;
    }

private:
    void onThread(const std::function<void()>& fn) {
        // Blocks until fn has run on the other thread, which is why callers may capture locals by
        // reference. Called from that thread itself it would wait for itself without end.
        QMetaObject::invokeMethod(context_, fn, Qt::BlockingQueuedConnection);
    }
    void record(const QDBusMessage& m) {
        // Taken and released within this function. The callers lock again afterwards, which would
        // hang if they held the lock already, since std::mutex is not recursive.
        std::lock_guard lock(m_);
        calls_.push_back(m);
    }
    QDBusMessage portal(const QDBusMessage& m) {
        record(m);
        std::lock_guard lock(m_);
        const auto args = m.arguments();
        // Answers for one group and key, and just while a scheme is set; anything else gets the
        // error below, as from a portal that does not know the setting.
        if (m.member() == QLatin1String("Read") && args.size() == 2 &&
            args[0].toString() == QLatin1String("org.freedesktop.appearance") &&
            args[1].toString() == QLatin1String("color-scheme") && scheme_) {
            // The portal's Read wraps the value in a second variant.
            const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant(*scheme_)));
            return m.createReply(QVariant::fromValue(QDBusVariant(inner)));
        }
        return m.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                  QStringLiteral("Requested setting not found"));
    }
    QDBusMessage notifications(const QDBusMessage& m) {
        // Recorded even when the answer will be an error, so a test can see that the call was
        // made.
        record(m);
        std::lock_guard lock(m_);
        if (notifyFails_)
            return m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("No."));
        // The protocol's reply is a single unsigned number, the id of the notification; no test
        // depends on which one it is.
        return m.createReply(QVariant(uint(7)));
    }

    QThread thread_;
    QObject* context_ = nullptr;
    // Empty until the constructor has connected; created, used and dropped on thread_.
    std::optional<QDBusConnection> bus_;
    // Guards the three members below it, which the test thread and thread_ share. Mutable so that
    // calls() can stay const.
    mutable std::mutex m_;
    std::vector<QDBusMessage> calls_;
    std::optional<uint> scheme_;
    bool notifyFails_ = false;
};

// Shared by all tests of the program. DesktopEnvironment makes them in this order and drops them
// in reverse.
std::unique_ptr<PrivateBus> bus;
std::unique_ptr<QApplication> app;
std::unique_ptr<FakeDesktop> desktop;

// The bus must be there before Qt first looks for the session bus.
class DesktopEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The constructor waits for the address, so the variable below can be set from it straight
        // away.
        bus = std::make_unique<PrivateBus>();
        // Qt reads this when it first connects to the session bus, so it has to be set before the
        // application exists.
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(bus->address()));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // One folder for each user, reused by later runs, so that users on one machine do not meet
        // each other's permissions.
        const fs::path runtime = fs::temp_directory_path() / ("qltest-runtime-" + std::to_string(getuid()));
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", runtime.c_str());
        // QApplication keeps references to argc and argv for as long as it lives, so they are
        // static and outlast this function.
        static int argc = 1;
        static char name[] = "qltest";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        // Comes last, as it connects to the bus and needs the application for its Qt objects.
        desktop = std::make_unique<FakeDesktop>(bus->address());
    }
    void TearDown() override {
        // The fake disconnects while the bus still runs, and the daemon is stopped after
        // everything that talks to it has gone.
        desktop.reset();
        app.reset();
        bus.reset();
    }
};

// Registered while globals are set up, before the tests run. GoogleTest owns the object and
// deletes it; the variable exists just to make the call happen.
[[maybe_unused]] const auto* environment = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

// Turns the Qt event loop and the main queue until `done` holds, at most `limit`.
bool until(const ql::MainQueue& queue, const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Lets Qt deliver D-Bus replies, signals and input events, spending at most about 10 ms on
        // a round.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Runs until nothing is pending, since one piece of work may put another on the queue.
        while (queue.runPending() > 0) {
        }
        // Asked before the time is checked, so a condition that comes true in the last round still
        // counts, and at least one round is made however short the limit.
        if (done()) return true;
        if (timer.elapsed() > limit.count()) return false;
    }
}

}  // namespace

// Takes the URLs QDesktopServices would hand to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    // Called by its name, which needs the meta-object code; that is why the moc output is included
    // at the end.
    void take(const QUrl& url) { urls.push_back(url); }
};

class QtPlatformTest : public ::testing::Test {
protected:
    // Declared first, so it outlives what the tests build on it.
    ql::MainQueue queue;
    UrlCatcher opened;
    void SetUp() override {
        // From here on, opening such a URL lands in the catcher and starts no program on the
        // machine.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "take");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "take");
        // The fake desktop is shared by all tests, so each begins with the same answers: no
        // scheme, working notifications and a file manager.
        desktop->setScheme(std::nullopt);
        desktop->setNotificationsFail(false);
        desktop->setFileManager(true);
    }
    void TearDown() override {
        // The handler points at a member of this fixture, which is gone after the test.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    std::unique_ptr<ql::QtPlatform> platform() { return std::make_unique<ql::QtPlatform>(queue); }
};

TEST_F(QtPlatformTest, AppearanceWordsAndTheDesktopsColourScheme) {
    // The exact words dark and light decide by themselves. Any other word follows the desktop as
    // "system" does, "Dark" and the empty one included: with scheme 1 they are dark, with 2 light.
    // A scheme of 0 or none at all counts as light.
    const struct {
        const char* appearance;
        std::optional<uint> scheme;
        bool dark;
    } rows[] = {
        {"dark", 2u, true},      {"light", 1u, false},           {"system", 1u, true},  {"system", 2u, false},
        {"system", 0u, false},   {"system", std::nullopt, false}, {"Dark", 1u, true},    {"Dark", 2u, false},
        {"LIGHT", 1u, true},     {"", 1u, true},
    };
    for (const auto& row : rows) {
        // Set before the service is made, so that whenever it asks the portal it gets this row's
        // value.
        desktop->setScheme(row.scheme);
        auto p = platform();
        // From the other scheme, so that the answer is a real change.
        p->applyAppearance(row.dark ? "light" : "dark");
        // Without this wait, a row that expects the starting value would pass even if applying the
        // appearance did nothing.
        ASSERT_TRUE(until(queue, [&] { return p->dark() != row.dark; }));
        p->applyAppearance(row.appearance);
        EXPECT_TRUE(until(queue, [&] { return p->dark() == row.dark; }))
            << "\"" << row.appearance << "\" with scheme " << (row.scheme ? int(*row.scheme) : -1);
    }
    // At least one question reached the fake portal, so the results above do not rest on the
    // fallback alone.
    EXPECT_FALSE(desktop->calls(QStringLiteral("Read")).empty());
}

TEST_F(QtPlatformTest, AChangedDesktopSchemeIsFollowedOnlyBySystem) {
    const QString group = QStringLiteral("org.freedesktop.appearance"), scheme = QStringLiteral("color-scheme");
    // The first service of the process (as in the app, where it is the only
    // one) hears the portal too. One that followed the desktop while it was
    // dark shows when a signal has arrived.
    desktop->setScheme(1u);
    auto early = platform();
    early->applyAppearance("system");
    ASSERT_TRUE(until(queue, [&] { return early->dark(); }));  // the desktop may answer later
    // Changed without a signal: early stays dark on what it read before, while the services made
    // next find light.
    desktop->setScheme(2u);
    auto follows = platform(), light = platform(), dark = platform();
    follows->applyAppearance("system");
    light->applyAppearance("light");
    dark->applyAppearance("dark");
    ASSERT_TRUE(until(queue, [&] { return early->dark() && !follows->dark() && !light->dark() && dark->dark(); }));
    int told = 0;
    // Counts the changes that are told, so a signal that repeats the current scheme can be seen to
    // cause none.
    QObject::connect(follows.get(), &ql::QtPlatform::darkChanged, [&] { ++told; });

    // Another setting of the group is not the colour scheme.
    desktop->announce(group, QStringLiteral("accent-color"), 1u);
    // For follows this repeats what it has, but early turns light. As messages from one sender
    // arrive in order, that also shows that the accent-color signal sent before has been
    // delivered.
    desktop->announce(group, scheme, 2u);
    ASSERT_TRUE(until(queue, [&] { return !early->dark(); }));
    EXPECT_FALSE(follows->dark());
    // Had the accent-color value 1 been taken for the scheme, follows would have gone dark and
    // back, and told would be 2.
    EXPECT_EQ(told, 0);

    desktop->announce(group, scheme, 1u);
    ASSERT_TRUE(until(queue, [&] { return follows->dark() && early->dark(); }));
    // One real change, told once. The two services with a fixed appearance heard the same signal
    // and stayed as they were.
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(light->dark());
    EXPECT_TRUE(dark->dark());

    desktop->announce(group, scheme, 0u);  // no preference: light
    ASSERT_TRUE(until(queue, [&] { return !follows->dark(); }));
    EXPECT_TRUE(dark->dark());
    // Dark to light is the second change; no preference is treated as light and reported like any
    // other.
    EXPECT_EQ(told, 2);
}

TEST_F(QtPlatformTest, ANotificationCarriesTheAppNameTheEscapedTextAndNoExpiry) {
    auto p = platform();
    EXPECT_TRUE(p->canNotify());
    std::optional<bool> allowed;
    // The answer goes through the main queue, so the callback runs later, when the caller has
    // finished its own work.
    p->requestNotificationPermission([&](bool ok) { allowed = ok; });
    EXPECT_FALSE(allowed);  // on the main queue, not at once
    ASSERT_TRUE(until(queue, [&] { return allowed.has_value(); }));
    EXPECT_TRUE(*allowed);

    // The body holds markup characters on purpose: notification servers may read it as markup, so
    // these must arrive escaped and show as plain text.
    p->notify("updates-1", "M-Strip 1.1.0 is ready", "Fixes <b>loud</b> & \"soft\" starts");
    // Exactly one works because this is the first test in the program to send a notification;
    // recorded calls are kept between tests.
    ASSERT_TRUE(until(queue, [&] { return desktop->calls(QStringLiteral("Notify")).size() == 1; }));
    const QDBusMessage call = desktop->calls(QStringLiteral("Notify")).front();
    EXPECT_EQ(call.path(), kNotificationsPath);
    EXPECT_EQ(call.interface(), kNotifications);
    // In order: application name, id to replace, icon, title, body, list of actions, map of hints,
    // expiry. A wrong type in any place would make a real server reject the call.
    EXPECT_EQ(call.signature(), QStringLiteral("susssasa{sv}i"));
    const auto args = call.arguments();
    // Stops the test before the indexing below if an argument is missing.
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), QStringLiteral("Quellon Center"));
    EXPECT_EQ(args[1].toUInt(), 0u);  // replaces nothing
    EXPECT_EQ(args[2].toString(), QStringLiteral("com.quellon.center"));  // the icon
    EXPECT_EQ(args[3].toString(), QStringLiteral("M-Strip 1.1.0 is ready"));
    EXPECT_EQ(args[4].toString(), QStringLiteral("Fixes &lt;b&gt;loud&lt;/b&gt; &amp; &quot;soft&quot; starts"));
    EXPECT_TRUE(args[5].toStringList().isEmpty());  // no actions
    EXPECT_EQ(args[7].toInt(), -1);  // the server's own expiry
    // A map arrives still packed as a D-Bus argument and has to be unpacked by a cast before it
    // can be searched.
    const auto hints = qdbus_cast<QVariantMap>(args[6]);
    EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.quellon.center"));

    // A server that refuses it: a log line, nothing else.
    desktop->setNotificationsFail(true);
    p->notify("updates-2", "T", "B");
    // Compares the end of the line, as the log may put something in front. Looks at the last 20
    // lines each time until() asks.
    const auto logged = [] {
        for (const auto& l : ql::Log::tail(20))
            if (l.ends_with("notification not shown: updates-2")) return true;
        return false;
    };
    EXPECT_TRUE(until(queue, logged));
}

TEST_F(QtPlatformTest, RevealAsksTheFileManagerAndOpensTheFolderWhenNoneAnswers) {
    auto p = platform();
    // The spaces in the name are there to show that the path is sent as an encoded URI and not as
    // plain text.
    p->reveal("/srv/reports/Quellon Center diagnostics.json");
    ASSERT_TRUE(until(queue, [&] { return desktop->calls(QStringLiteral("ShowItems")).size() == 1; }));
    const auto args = desktop->calls(QStringLiteral("ShowItems")).front().arguments();
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[0].toStringList(),
              QStringList{QStringLiteral("file:///srv/reports/Quellon%20Center%20diagnostics.json")});
    EXPECT_EQ(args[1].toString(), QString());
    // Answered: no folder is opened besides.
    EXPECT_FALSE(until(queue, [&] { return !opened.urls.empty(); }, 300ms));

    // Takes the name off the bus, so the next request fails instead of being answered.
    desktop->setFileManager(false);
    p->reveal("/srv/reports/other.json");
    ASSERT_TRUE(until(queue, [&] { return !opened.urls.empty(); }));
    // The fallback opens the folder that holds the file, not the file itself, which would start a
    // program for it.
    EXPECT_EQ(opened.urls, std::vector<QUrl>{QUrl::fromLocalFile(QStringLiteral("/srv/reports"))});

    // An https address goes to the desktop unchanged; back() is used because the folder from above
    // is still in the list.
    EXPECT_TRUE(p->openURL("https://quellon.example/support"));
    EXPECT_EQ(opened.urls.back(), QUrl(QStringLiteral("https://quellon.example/support")));
}

TEST_F(QtPlatformTest, TheSaveDialogStartsAtHomeWithTheNameAndGivesThePathOrNothing) {
    ql::test::TempDir where;
    auto p = platform();
    // Searches the visible top-level widgets, since a dialog that has been closed may still exist
    // for a while and must not be found again.
    auto dialog = [] {
        QFileDialog* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) found = d;
        return found;
    };
    const std::string name = "Quellon Center diagnostics 2026-12-01.json";

    // Two layers: the outer one says whether the callback has run, the inner one whether it
    // brought a path or a cancel.
    std::optional<std::optional<fs::path>> chosen;
    p->chooseSaveLocation(name, [&](std::optional<fs::path> path) { chosen = path; });
    ASSERT_TRUE(until(queue, [&] { return dialog() != nullptr; }));
    QFileDialog* d = dialog();
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(d->directory().absolutePath(), QDir::homePath());
    // Home folder and proposed name together, so accepting at once would save there under that
    // name.
    EXPECT_EQ(d->selectedFiles(), QStringList{QDir::home().filePath(QString::fromStdString(name))});
    // The person types where it goes and presses Return.
    auto* field = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // The field is looked up by the object name it has in Qt's own dialog; a native dialog would
    // have no such child.
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text().toStdString(), name);
    // Typing then replaces the proposed name; otherwise the path would be added to it.
    field->selectAll();
    QTest::keyClicks(field, QString::fromStdString((where / "saved.json").string()));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(chosen);  // handed over on the main queue
    ASSERT_TRUE(until(queue, [&] { return chosen.has_value(); }));
    EXPECT_EQ(*chosen, where / "saved.json");

    // Emptied so that the wait below cannot be satisfied by the first answer.
    chosen.reset();
    p->chooseSaveLocation(name, [&](std::optional<fs::path> path) { chosen = path; });
    ASSERT_TRUE(until(queue, [&] { return dialog() != nullptr; }));
    dialog()->reject();
    ASSERT_TRUE(until(queue, [&] { return chosen.has_value(); }));
    // The outer optional is filled and the inner one empty: cancelled, not unanswered.
    EXPECT_EQ(*chosen, std::nullopt);
    // The service just hands over a path; writing the file is left to the caller, so even the
    // accepted name was not created.
    EXPECT_FALSE(fs::exists(where / "saved.json"));
}

// The support page's "Save report": the dialog, the file and the file manager, through the model.
TEST_F(QtPlatformTest, SavingTheReportWritesWhereThePersonChoseAndShowsIt) {
    ql::test::TempDir where;
    auto desk = std::make_shared<ql::QtPlatform>(queue);
    ql::AppModel::Environment env;
    // The model is given the queue that until() turns, the same one the platform uses. With
    // another one the export would never move on.
    env.queue = queue;
    env.platform = desk;
    env.machine = "test-machine";
    auto model = ql::AppModel::create(env);
    // Earlier tests may have made the same call, so the check at the end compares with this count
    // and not with 1.
    const size_t shown = desktop->calls(QStringLiteral("ShowItems")).size();

    // Returns before anything is saved. The result is done only after the dialog has been
    // answered, so the test has to drive the event loop meanwhile.
    const auto saved = model->exportDiagnostics();
    QFileDialog* d = nullptr;
    ASSERT_TRUE(until(queue, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<QFileDialog*>(w); f && f->isVisible()) d = f;
        return d != nullptr;
    }));
    auto* field = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(field);
    // Just the fixed beginning is compared, as the rest of the name may differ from run to run.
    EXPECT_TRUE(field->text().startsWith(QStringLiteral("Quellon Center diagnostics "))) << field->text().toStdString();
    field->selectAll();
    // Spaces again, so the file manager call at the end also shows the encoding.
    const fs::path target = where / "report for support.json";
    QTest::keyClicks(field, QString::fromStdString(target.string()));
    QTest::keyClick(field, Qt::Key_Return);
    // Once this is done the file must be there, which is why the next line checks for it without
    // waiting.
    ASSERT_TRUE(until(queue, [&] { return saved.isDone(); }));

    ASSERT_TRUE(fs::exists(target));
    // Parsing proves that the file is complete JSON. The machine name set in env shows that the
    // report was built from this model; a missing entry would give an empty text and fail.
    EXPECT_EQ(nlohmann::json::parse(ql::test::readFile(target)).value("machine", ""), "test-machine");
    EXPECT_EQ(model->toast(), "Diagnostics saved. Attach the file to your message to Quellon.");
    // The request to the file manager travels over the bus and may arrive after the save is done,
    // so this one is waited for.
    ASSERT_TRUE(until(queue, [&] { return desktop->calls(QStringLiteral("ShowItems")).size() == shown + 1; }));
    EXPECT_EQ(desktop->calls(QStringLiteral("ShowItems")).back().arguments().value(0).toStringList(),
              QStringList{QUrl::fromLocalFile(QString::fromStdString(target.string())).toString(QUrl::FullyEncoded)});
}

#include "QtPlatformTest.moc"
