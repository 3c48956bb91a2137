#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "shell/bridge/ModelBridge.h"

namespace ql {

// One job's row over the model: the row's logic for the job with `jobId`
// as properties, recomputed on every change, and its two actions.
class JobRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ql::ModelBridge* bridge READ bridge WRITE setBridge NOTIFY bridgeChanged)
    Q_PROPERTY(QString jobId READ jobId WRITE setJobId NOTIFY bridgeChanged)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasArt READ hasArt NOTIFY changed)
    Q_PROPERTY(QString productName READ productName NOTIFY changed)
    Q_PROPERTY(QString category READ category NOTIFY changed)
    Q_PROPERTY(QString cardArt READ cardArt NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    // "none", "done", "failed".
    Q_PROPERTY(QString mark READ mark NOTIFY changed)
    Q_PROPERTY(bool finished READ finished NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QString noteColor READ noteColor NOTIFY changed)
    Q_PROPERTY(QString phaseLabel READ phaseLabel NOTIFY changed)
    Q_PROPERTY(QString percent READ percent NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool showTryAgain READ showTryAgain NOTIFY changed)
    Q_PROPERTY(bool showCancel READ showCancel NOTIFY changed)

public:
    explicit JobRowModel(QObject* parent = nullptr);

    ModelBridge* bridge() const { return bridge_; }
    void setBridge(ModelBridge* bridge);
    QString jobId() const { return jobId_; }
    void setJobId(const QString& id);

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

    Q_INVOKABLE void retry();
    Q_INVOKABLE void cancel();

signals:
    void bridgeChanged();
    void changed();

private:
    void refresh();
    const Job* job() const;

    QPointer<ModelBridge> bridge_;
    QMetaObject::Connection connection_;
    QString jobId_;
    bool found_ = false, hasArt_ = false, finished_ = false, showTryAgain_ = false, showCancel_ = false;
    QString title_, productName_, category_, cardArt_, detail_, mark_ = QStringLiteral("none"), note_, noteColor_,
        phaseLabel_, percent_;
    double progress_ = 0;
};

}  // namespace ql
