/*
 * Declares the search page's object. The subtitle is a stored value that QML reads again on
 * stateChanged, whereas the note and the list pointer are constant and only the rows inside the
 * list change.
 */
#pragma once

#include <QtQml/qqmlregistration.h>

#include "pages/BridgedPage.h"
#include "bridge/KeyedListModel.h"

namespace ql {

class SearchPageModel : public BridgedPage {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY stateChanged)
    Q_PROPERTY(QString note READ note CONSTANT)
    Q_PROPERTY(QObject* cards READ cards CONSTANT)

public:
    explicit SearchPageModel(QObject* parent = nullptr);
    QString subtitle() const { return subtitle_; }
    QString note() const;
    QObject* cards() { return &cards_; }

protected:
    void recompute(AppModel& model) override;

private:
    QString subtitle_;
    KeyedListModel cards_;
};

}  // namespace ql
