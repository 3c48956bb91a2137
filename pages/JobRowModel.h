/*
 * Offers a single job to QML as separate properties. A new id or a change in the model leads to
 * recompute(), which fills the stored fields, and one stateChanged then announces them together.
 * The getters only read those fields and never search the job list. The two actions do search it,
 * so they work on the job as it is when called.
 */
#pragma once

#include <QString>
#include <QtQml/qqmlregistration.h>

#include "pages/BridgedPage.h"

namespace ql {

// One job's row over the model: the row's logic for the job with `jobId`
// as properties, recomputed on every change, and its two actions.
class JobRowModel : public BridgedPage {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString jobId READ jobId WRITE setJobId NOTIFY jobIdChanged)
    Q_PROPERTY(bool found READ found NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(bool hasArt READ hasArt NOTIFY stateChanged)
    Q_PROPERTY(QString productName READ productName NOTIFY stateChanged)
    Q_PROPERTY(QString category READ category NOTIFY stateChanged)
    Q_PROPERTY(QString cardArt READ cardArt NOTIFY stateChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY stateChanged)
    // "none", "done", "failed".
    Q_PROPERTY(QString mark READ mark NOTIFY stateChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY stateChanged)
    Q_PROPERTY(QString note READ note NOTIFY stateChanged)
    Q_PROPERTY(QString noteColor READ noteColor NOTIFY stateChanged)
    Q_PROPERTY(QString phaseLabel READ phaseLabel NOTIFY stateChanged)
    Q_PROPERTY(QString percent READ percent NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(bool showTryAgain READ showTryAgain NOTIFY stateChanged)
    Q_PROPERTY(bool showCancel READ showCancel NOTIFY stateChanged)

public:
    using BridgedPage::BridgedPage;

    QString jobId() const { return jobId_; }
    // Setting the id it already has sends no signal and recomputes nothing.
    void setJobId(const QString& id);

    // False without a job of this id. The remaining values may then still be those of an earlier
    // job, so QML should read them only while this is true.
    bool found() const { return found_; }
    QString title() const { return title_; }
    bool hasArt() const { return hasArt_; }
    QString productName() const { return productName_; }
    QString category() const { return category_; }
    QString cardArt() const { return cardArt_; }
    QString detail() const { return detail_; }
    QString mark() const { return mark_; }
    bool finished() const { return finished_; }
    QString note() const { return note_; }
    QString noteColor() const { return noteColor_; }
    QString phaseLabel() const { return phaseLabel_; }
    QString percent() const { return percent_; }
    double progress() const { return progress_; }
    bool showTryAgain() const { return showTryAgain_; }
    bool showCancel() const { return showCancel_; }

    // Like cancel(), has no effect when the id matches no job or no bridge is set.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void cancel();

signals:
    void jobIdChanged();

protected:
    // Replaces the default that fills the view map, so view stays empty for this class.
    void recompute(AppModel& model) override;

private:
    // Null without a bridge or a match. The pointer leads into the model's list and is good only
    // until that list changes.
    const Job* job() const;

    // May be set before or after the bridge, since both setters refresh; the job is found once
    // both are there.
    QString jobId_;
    // Before the first recompute the row counts as not found and offers neither action.
    bool found_ = false, hasArt_ = false, finished_ = false, showTryAgain_ = false, showCancel_ = false;
    // mark_ starts as "none" so that QML reads one of its three words from the beginning.
    QString title_, productName_, category_, cardArt_, detail_, mark_ = QStringLiteral("none"), note_, noteColor_,
        phaseLabel_, percent_;
    double progress_ = 0;
};

}  // namespace ql
