#pragma once

#include <QCoroTask>
#include <QWidget>

namespace kavrin {

struct AppContext;

// The prints view of the Export screen: the empty states or the prints table. `fromRecall`
// (a recalled queued session) keeps the "Session Changed" prompt away.
class ExportMainView : public QWidget {
    Q_OBJECT
public:
    ExportMainView(AppContext &access, bool fromRecall, QWidget *parent = nullptr);

    bool fromRecall() const { return fromRecall_; }

private:
    [[maybe_unused]] AppContext &access_;
    bool fromRecall_;
};

// Reads the Pro Tools session's tracks with their routing, and its location, into the export
// model.
QCoro::Task<> initData(AppContext &access);

} // namespace kavrin
