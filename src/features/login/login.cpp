#include "features/login/login.h"

using namespace Qt::StringLiterals;

namespace kavrin {

Login::Login(AppContext &, std::optional<QString> token, QWidget *parent)
    : PlaceholderPage(u"Login"_s, parent), token_(std::move(token)) {}

} // namespace kavrin
