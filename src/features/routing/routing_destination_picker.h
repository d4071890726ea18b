#pragma once

#include "models/route_output.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace kavrin {

class ProviderContainer;

// The drop-down from which a track or class picks its output or bus. `onOpen` runs as the menu
// opens and is not awaited; the menu follows the store, so what it reads shows up live.
// `onSelect` gets the chosen entry; what the choice writes is the caller's business.
QWidget *routingDestinationPicker(QWidget *anchor, ProviderContainer &providers,
                                  std::function<QCoro::Task<>()> onOpen,
                                  std::function<void(const RouteOutput &)> onSelect,
                                  const QString &label);

} // namespace kavrin
