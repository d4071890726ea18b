/*
 * Hands the page name to the placeholder base and moves the components into the member.
 */
#include "features/login/sign_up.h"

using namespace Qt::StringLiterals;

namespace kavrin {

SignUp::SignUp(AppContext &, nlohmann::ordered_json dynamicComponents, QWidget *parent)
    : PlaceholderPage(u"SignUp"_s, parent), dynamicComponents_(std::move(dynamicComponents)) {}

} // namespace kavrin
