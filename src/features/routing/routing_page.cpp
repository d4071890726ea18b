#include "features/routing/routing_page.h"

using namespace Qt::StringLiterals;

namespace kavrin {

RoutingPage::RoutingPage(AppContext &, QWidget *parent) : PlaceholderPage(u"RoutingPage"_s, parent) {}

} // namespace kavrin
