#pragma once

#include "shared/shell/placeholder_page.h"

#include <QString>

#include <optional>

namespace kavrin {

struct AppContext;

// The sign-in screen, the root navigator's first page. A token (a refresh token from a sign-in
// link) sets the backend session first.
class Login : public PlaceholderPage {
    Q_OBJECT
public:
    explicit Login(AppContext &context, std::optional<QString> token = {}, QWidget *parent = nullptr);
    const std::optional<QString> &token() const { return token_; }

private:
    std::optional<QString> token_;
};

} // namespace kavrin
