#include "shell/app/QtPlatform.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QUrl>

#include "core/Log.h"
#include "model/NotificationText.h"

namespace ql {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal's color-scheme: 1 prefers dark, 2 prefers light, 0 no preference.
std::optional<bool> schemeFrom(QVariant v) {
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok) return std::nullopt;
    return scheme == 1;
}

}  // namespace

QtPlatform::QtPlatform(MainQueue queue, QObject* parent)
    : QObject(parent), HeadlessPlatform(queue), queue_(std::move(queue)) {
    // Until the slot's argument type is known, Qt drops every signal meant for
    // it; it becomes known only at the process's first D-Bus call otherwise.
    qRegisterMetaType<QDBusVariant>();
    QDBusConnection::sessionBus().connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"),
                                          this, SLOT(settingChanged(QString, QString, QDBusVariant)));
}

bool QtPlatform::darkFor(std::string_view appearance, std::optional<bool> desktopDark) {
    if (appearance == "dark") return true;
    if (appearance == "light") return false;
    return desktopDark.value_or(false);
}

void QtPlatform::applyAppearance(std::string_view appearance) {
    appearance_ = std::string(appearance);
    const uint64_t asked = ++appearanceAsked_;
    if (appearance_ == "dark" || appearance_ == "light") {
        setDark(darkFor(appearance_, std::nullopt));
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        setDark(false);
        return;
    }
    // Asked without waiting: a slow or absent portal must not hold the window.
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
    call << appearanceGroup << colorSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 1000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, asked] {
        watcher->deleteLater();
        // A later choice, or a later change signalled by the portal, wins.
        if (asked != appearanceAsked_) return;
        const QDBusMessage reply = watcher->reply();
        std::optional<bool> desktop;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            desktop = schemeFrom(reply.arguments().first());
        setDark(darkFor(appearance_, desktop));
    });
}

void QtPlatform::settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != appearanceGroup || key != colorSchemeKey) return;
    if (appearance_ == "dark" || appearance_ == "light") return;
    ++appearanceAsked_;
    setDark(schemeFrom(value.variant()).value_or(false));
}

void QtPlatform::setDark(bool dark) {
    if (dark_ == dark) return;
    dark_ = dark;
    emit darkChanged();
}

bool QtPlatform::openURL(const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

void QtPlatform::reveal(const std::vector<std::filesystem::path>& files, std::function<void(bool)> done) {
    if (files.empty()) return;
    QStringList items;
    // URIs as the file manager must read them: a space is %20, not a space.
    for (const auto& file : files)
        items << QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(files.front().parent_path().string()));
    // Without a file manager that selects, the folder of the first file opens.
    auto fallback = [folder, done] {
        const bool shown = QDesktopServices::openUrl(folder);
        if (!shown) Log::write("reveal: nothing opened " + folder.toLocalFile().toStdString());
        if (done) done(shown);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fallback();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << items << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, fallback, done] {
        if (watcher->isError())
            fallback();
        else if (done)
            done(true);
        watcher->deleteLater();
    });
}

void QtPlatform::activate() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void QtPlatform::copyToClipboard(const std::string& text) {
    if (auto* board = QGuiApplication::clipboard()) board->setText(QString::fromStdString(text));
}

std::string QtPlatform::clipboardText() const {
    auto* board = QGuiApplication::clipboard();
    return board ? board->text().toStdString() : std::string();
}

void QtPlatform::chooseSaveLocation(const std::string& suggestedName,
                                    std::function<void(std::optional<std::filesystem::path>)> done) {
    auto* dialog = new QFileDialog(nullptr, QStringLiteral("Save"), QDir::homePath());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // The report is JSON and nothing else.
    dialog->setNameFilter(QStringLiteral("JSON (*.json)"));
    dialog->setDefaultSuffix(QStringLiteral("json"));
    dialog->selectFile(QString::fromStdString(suggestedName));
    openDialog(dialog, std::move(done));
}

void QtPlatform::openDialog(QFileDialog* dialog, std::function<void(std::optional<std::filesystem::path>)> done) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // It belongs to the main window: kept above it, and modal to it alone.
    if (window_) {
        dialog->winId();
        if (QWindow* handle = dialog->windowHandle()) handle->setTransientParent(window_);
        dialog->setWindowModality(Qt::WindowModal);
    }
    connect(dialog, &QFileDialog::finished, this, [this, dialog, done = std::move(done)](int result) {
        std::optional<std::filesystem::path> chosen;
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty()) {
            QString file = files.first();
            // Another type typed by hand still saves as JSON.
            if (!file.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) file += QStringLiteral(".json");
            chosen = file.toStdString();
        }
        queue_.post([done, chosen] { done(chosen); });
    });
    saveDialog_ = dialog;
    dialog->open();
}

bool QtPlatform::chooseFolder(const std::filesystem::path& start,
                              std::function<void(std::optional<std::filesystem::path>)> done) {
    // The dialog is a widget: without a widget application there is none to show.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    // A folder not made yet opens at the nearest one that exists.
    std::filesystem::path at = start;
    std::error_code ec;
    while (at.has_relative_path() && !std::filesystem::is_directory(at, ec)) at = at.parent_path();
    // No title of its own; the desktop's chooser when the platform theme has one.
    auto* dialog = new QFileDialog(nullptr, QString(), QString::fromStdString(at.string()));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    openDialog(dialog, std::move(done));
    return true;
}

bool QtPlatform::canNotify() const { return QDBusConnection::sessionBus().isConnected(); }

void QtPlatform::requestNotificationPermission(std::function<void(bool)> done) {
    // The desktop asks nobody: a session bus is all it takes.
    const bool can = canNotify();
    queue_.post([done = std::move(done), can] { done(can); });
}

void QtPlatform::notify(const std::string& identifier, const std::string& title, const std::string& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The icon and the desktop entry let the desktop label and group them as the Center's.
    const QString appId = QStringLiteral("com.quellon.center");
    const QVariantMap hints{{QStringLiteral("desktop-entry"), appId}};
    call << QStringLiteral("Quellon Center") << uint(0) << appId
         << QString::fromStdString(NotificationText::title(title))
         << QString::fromStdString(NotificationText::body(body)) << QStringList() << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    const std::string id = identifier;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, id] {
        if (watcher->isError()) Log::write("notification not shown: " + id);
        watcher->deleteLater();
    });
}

}  // namespace ql
