#pragma once

#include "base/async/task_scope.h"

#include <QWidget>

#include <functional>

namespace kavrin {

struct AppContext;

// The numbered buttons of the audio format card, one per format of the run, then a round "+"
// while fewer than six formats exist. A number selects its format; the badge of every format but
// the first asks before removing it. It reads the format list and the selected index when built
// and calls `onChanged` after each change it made; the card builds it anew then.
class MultipleButtonsRow : public QWidget {
    Q_OBJECT
public:
    MultipleButtonsRow(AppContext &context, std::function<void()> onChanged, QWidget *parent = nullptr);

private:
    void select(int index);
    void askToRemove(int index);
    void add();

    AppContext &context_;
    std::function<void()> onChanged_;
    // The delete confirmation the row asked for goes with the row.
    TaskScope scope_;
};

} // namespace kavrin
