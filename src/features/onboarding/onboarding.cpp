#include "features/onboarding/onboarding.h"

using namespace Qt::StringLiterals;

namespace kavrin {

Onboarding::Onboarding(AppContext &, QWidget *parent) : PlaceholderPage(u"Onboarding"_s, parent) {}

} // namespace kavrin
