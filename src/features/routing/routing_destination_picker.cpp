#include "features/routing/routing_destination_picker.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace kavrin {

QWidget *routingDestinationPicker(QWidget *context, AppContext &,
                                  std::function<QCoro::Task<>()>,
                                  std::function<void(const RouteOutput &)>, const QString &label) {
    return new QPushButton(label.isEmpty() ? u"Select output"_s : label, context);
}

} // namespace kavrin
