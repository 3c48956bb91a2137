#pragma once

#include <QObject>
#include <QPointer>
#include <QDBusVariant>
#include <QWindow>

#include <string>

class QFileDialog;

#include "model/HeadlessPlatform.h"

namespace ql {

// The desktop services that need Qt: the browser, the file manager, the
// clipboard, the save dialog, notifications over D-Bus, the window and the
// colour scheme. Login items and music hosts are the headless ones.
class QtPlatform : public QObject, public HeadlessPlatform {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)

public:
    explicit QtPlatform(MainQueue queue = MainQueue::shared(), QObject* parent = nullptr);

    // The window that activate() brings forward and dialogs belong to.
    void setWindow(QWindow* window) { window_ = window; }

    bool dark() const { return dark_; }

    void applyAppearance(std::string_view appearance) override;
    bool openURL(const std::string& url) override;
    using Platform::reveal;
    void reveal(const std::vector<std::filesystem::path>& files, std::function<void(bool)> done) override;
    void activate() override;
    // The panel's "Open Center": the main window, shown again and in front.
    Q_INVOKABLE void activateWindow() { activate(); }
    void copyToClipboard(const std::string& text) override;
    std::string clipboardText() const override;
    void chooseSaveLocation(const std::string& suggestedName,
                            std::function<void(std::optional<std::filesystem::path>)> done) override;
    bool chooseFolder(const std::filesystem::path& start,
                      std::function<void(std::optional<std::filesystem::path>)> done) override;
    bool canNotify() const override;
    void requestNotificationPermission(std::function<void(bool)> done) override;
    void notify(const std::string& identifier, const std::string& title, const std::string& body) override;

    // The dialog chooseSaveLocation has open, if any (tests look at it).
    QObject* openSaveDialog() const { return saveDialog_; }
    // The scheme for an appearance word, the desktop's preference deciding for "system".
    static bool darkFor(std::string_view appearance, std::optional<bool> desktopDark);

signals:
    void darkChanged();

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void setDark(bool dark);
    // Shows the dialog and hands its first chosen path (none when cancelled) to `done` on the main queue.
    void openDialog(QFileDialog* dialog, std::function<void(std::optional<std::filesystem::path>)> done);

    MainQueue queue_;
    QPointer<QWindow> window_;
    std::string appearance_;
    // Bumped by every choice and portal change, so a late answer to an older question is dropped.
    uint64_t appearanceAsked_ = 0;
    bool dark_ = false;
    QPointer<QObject> saveDialog_;
};

}  // namespace ql
