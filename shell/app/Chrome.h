/*
 * Gives QML one object to bind the window chrome and the menu-bar panel to. The getters return
 * copies stored by the last refresh() and do not ask the model, so reading them is cheap and they
 * agree with each other. Apart from the bridge and the three lists, all properties share the
 * changed signal, so any refresh makes their bindings read again. The bridge must be set before
 * anything but the starting values shows.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "bridge/KeyedListModel.h"
#include "bridge/ModelBridge.h"

namespace ql {

// The window chrome and the menu-bar panel over the model: what the plain
// view logic says, as properties that all move with the bridge, and the
// controls' actions as model operations.
class Chrome : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ql::ModelBridge* bridge READ bridge WRITE setBridge NOTIFY bridgeChanged)

    // Sidebar.
    Q_PROPERTY(ql::KeyedListModel* sidebarRows READ sidebarRows CONSTANT)
    Q_PROPERTY(QString accountName READ accountName NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString accountStatus READ accountStatus NOTIFY changed)

    // Top bar.
    Q_PROPERTY(bool backEnabled READ backEnabled NOTIFY changed)
    Q_PROPERTY(bool forwardEnabled READ forwardEnabled NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool clearVisible READ clearVisible NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString statusDot READ statusDot NOTIFY changed)
    Q_PROPERTY(QString statusGlow READ statusGlow NOTIFY changed)
    Q_PROPERTY(QString statusTip READ statusTip NOTIFY changed)
    // Below 0 while no job is active.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY changed)
    Q_PROPERTY(QString accountTip READ accountTip NOTIFY changed)
    Q_PROPERTY(bool showDownloads READ showDownloads WRITE setShowDownloads NOTIFY changed)

    // Downloads panel.
    Q_PROPERTY(ql::KeyedListModel* panelJobs READ panelJobs CONSTANT)
    Q_PROPERTY(bool showClear READ showClear NOTIFY changed)
    Q_PROPERTY(bool panelEmpty READ panelEmpty NOTIFY changed)

    // Page area, toast and sheets.
    Q_PROPERTY(QString routeKey READ routeKey NOTIFY changed)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY changed)
    Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY changed)
    Q_PROPERTY(bool pageBuilt READ pageBuilt NOTIFY changed)
    Q_PROPERTY(QString productId READ productId NOTIFY changed)
    Q_PROPERTY(bool unknownProduct READ unknownProduct NOTIFY changed)
    Q_PROPERTY(QString toast READ toast NOTIFY changed)
    Q_PROPERTY(bool showSignIn READ showSignIn NOTIFY changed)
    Q_PROPERTY(QString removalId READ removalId NOTIFY changed)

    // Menu-bar panel.
    Q_PROPERTY(QString trayDot READ trayDot NOTIFY changed)
    Q_PROPERTY(QString updatesLine READ updatesLine NOTIFY changed)
    Q_PROPERTY(QString pluginsLine READ pluginsLine NOTIFY changed)
    Q_PROPERTY(ql::KeyedListModel* trayJobs READ trayJobs CONSTANT)
    Q_PROPERTY(bool showUpdateAll READ showUpdateAll NOTIFY changed)

public:
    explicit Chrome(QObject* parent = nullptr);

    // Null before a bridge is set, and again once the bridge has been destroyed.
    ModelBridge* bridge() const { return bridge_; }
    // Setting the same bridge again does nothing; null ends the updates.
    void setBridge(ModelBridge* bridge);

    // The list is a member, so the pointer stays the same for the life of this object and the
    // property can be CONSTANT; new rows arrive through the list itself. The same holds for
    // panelJobs() and trayJobs().
    KeyedListModel* sidebarRows() { return &sidebarRows_; }
    QString accountName() const { return accountName_; }
    bool signedIn() const { return signedIn_; }
    QString accountStatus() const { return accountStatus_; }
    bool backEnabled() const { return backEnabled_; }
    bool forwardEnabled() const { return forwardEnabled_; }
    QString query() const { return query_; }
    bool clearVisible() const { return clearVisible_; }
    QString statusText() const { return statusText_; }
    QString statusDot() const { return statusDot_; }
    QString statusGlow() const { return statusGlow_; }
    QString statusTip() const { return statusTip_; }
    double progress() const { return progress_; }
    QString avatarLetter() const { return avatarLetter_; }
    QString accountTip() const { return accountTip_; }
    bool showDownloads() const { return showDownloads_; }
    // Changes the model only; showDownloads() gives the new value after the next refresh.
    void setShowDownloads(bool show);
    KeyedListModel* panelJobs() { return &panelJobs_; }
    bool showClear() const { return showClear_; }
    bool panelEmpty() const { return panelEmpty_; }
    QString routeKey() const { return routeKey_; }
    QString pageTitle() const { return pageTitle_; }
    // Filled even when the page does not exist, so pageBuilt() has to be looked at before loading
    // it.
    QUrl pageUrl() const { return pageUrl_; }
    bool pageBuilt() const { return pageBuilt_; }
    QString productId() const { return productId_; }
    bool unknownProduct() const { return unknownProduct_; }
    QString toast() const { return toast_; }
    bool showSignIn() const { return showSignIn_; }
    QString removalId() const { return removalId_; }
    QString trayDot() const { return trayDot_; }
    QString updatesLine() const { return updatesLine_; }
    QString pluginsLine() const { return pluginsLine_; }
    KeyedListModel* trayJobs() { return &trayJobs_; }
    bool showUpdateAll() const { return showUpdateAll_; }

    // Where a page of the pages module would be, built or not.
    static QUrl pageFile(const QString& page);
    // Lets QML, which holds an instance, reach the static function for a page other than the
    // current one.
    Q_INVOKABLE QUrl pageUrlOf(const QString& page) const { return pageFile(page); }
    // Looks in the resources built into the program, not in a folder on disk.
    Q_INVOKABLE bool pageExists(const QString& page) const;

    // The start rule of the window and the panel: start live while the catalogue is empty.
    Q_INVOKABLE void startIfEmpty();
    // A route by its chrome name ("home", "library" ...).
    Q_INVOKABLE void go(const QString& route);
    // Passed on without looking at backEnabled(), which only tells the view how to show the
    // button; goForward() does likewise.
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void goForward();
    // The search field typed: the query, then the Search page when it holds text.
    Q_INVOKABLE void setQuery(const QString& text);
    // Empties the query and also goes back one step in the model's history.
    Q_INVOKABLE void clearSearch();
    // Flips the model's own value, not the stored copy, which may be behind until the next
    // refresh.
    Q_INVOKABLE void toggleDownloads();
    Q_INVOKABLE void clearFinished();
    // Closes the downloads panel and opens the full page in its place.
    Q_INVOKABLE void openDownloads();
    Q_INVOKABLE void updateAll();
    // Loads the catalogue, scans again and goes to the Updates page, in that order.
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void openSettings();
    // The platform dismissed a sheet (Escape, a click outside).
    Q_INVOKABLE void dismissSignIn();
    // Sets the model's removal to none, which empties removalId() at the next refresh; nothing
    // happens when none is set.
    Q_INVOKABLE void dismissRemoval();

signals:
    // Emitted before the refresh for the new bridge, so a handler still reads the earlier values
    // of the other properties.
    void bridgeChanged();
    // Emitted once at the end of each refresh that has a model, even when no value differs from
    // before.
    void changed();

private:
    // Does nothing without a model. A new stored value has to be filled in here before the signal,
    // or its property would keep its starting value.
    void refresh();
    // Null without a bridge, so each caller has to check it. The pointer is fetched anew for each
    // call and not stored, as the bridge can go away.
    AppModel* model() const { return bridge_ ? &bridge_->model() : nullptr; }

    // Not owned: the pointer turns null by itself when the bridge is destroyed.
    QPointer<ModelBridge> bridge_;
    // Kept so that setBridge() can cut exactly this connection and leave others between the two
    // objects alone.
    QMetaObject::Connection connection_;
    // Rows here are told apart by their route. The two lists below use the list's default key, and
    // refresh() gives their rows an "id".
    KeyedListModel sidebarRows_{QStringLiteral("route")};
    KeyedListModel panelJobs_;
    KeyedListModel trayJobs_;
    QString accountName_, accountStatus_;
    bool signedIn_ = false;
    bool backEnabled_ = false, forwardEnabled_ = false, clearVisible_ = false;
    QString query_, statusText_, statusDot_, statusGlow_, statusTip_, avatarLetter_, accountTip_;
    // The same mark that refresh() stores when there is no progress, so no job seems active before
    // the first refresh.
    double progress_ = -1;
    // panelEmpty_ starts true to agree with panelJobs_, which has no rows yet.
    bool showDownloads_ = false, showClear_ = false, panelEmpty_ = true;
    QString routeKey_, pageTitle_, productId_, toast_, removalId_;
    // An empty URL until the first refresh; pageBuilt_ is false for as long, so the two agree.
    QUrl pageUrl_;
    bool pageBuilt_ = false, unknownProduct_ = false, showSignIn_ = false;
    QString trayDot_, updatesLine_, pluginsLine_;
    bool showUpdateAll_ = false;
};

}  // namespace ql
