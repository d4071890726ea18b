#pragma once

#include "engines/daw/daw_view.h"

#include <QCoroTask>

#include <memory>

class QWidget;

namespace kavrin {

struct AppContext;
class NavigatorKey;

// The DAW reads' view of `view`: mounted while the widget lives and is shown; notices over the
// right-hand half of its window; the English dialog through the root navigator.
std::shared_ptr<DawView> dawViewOf(AppContext &context, QWidget *view);
std::shared_ptr<DawView> dawViewOf(NavigatorKey &root, QWidget *view);

// AppContext::getOutputs as the app fills it: the run's DawOutputs reads into the container's
// stores, its notices over `view`'s window.
QCoro::Task<> readDawOutputs(AppContext &context, QWidget *view);

} // namespace kavrin
