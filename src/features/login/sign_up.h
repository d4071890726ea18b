#pragma once

#include "shared/shell/placeholder_page.h"

#include <nlohmann/json.hpp>

namespace kavrin {

struct AppContext;

// Stands in for the sign-up screen; it gets the backend's dynamic components as the real one will.
class SignUp : public PlaceholderPage {
    Q_OBJECT
public:
    SignUp(AppContext &context, nlohmann::ordered_json dynamicComponents, QWidget *parent = nullptr);
    const nlohmann::ordered_json &dynamicComponents() const { return dynamicComponents_; }

private:
    nlohmann::ordered_json dynamicComponents_;
};

} // namespace kavrin
