#pragma once

#include "models/change_notifier.h"
#include "models/enum_names.h"

#include <array>
#include <string_view>

namespace kavrin {

class ProviderContainer;

// The app's two work modules. (`export` is a keyword, hence the underscore.)
enum class AppModule { import, export_ };

template <>
struct EnumNames<AppModule> {
    static constexpr std::string_view type = "AppModule";
    static constexpr std::array<std::string_view, 2> names{"import", "export"};
};

// The module the user works in.
class AppModuleController : public ChangeNotifier {
public:
    AppModule module = AppModule::import;

    // Notifies only on a change.
    void set(AppModule newModule);
};

// Shows the Import or the Export module.
void switchModule(ProviderContainer &providers, AppModule module);

} // namespace kavrin
