#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace kavrin::manager {

// Where an update comes from and goes to.
//
// The updater stages each version in a folder of its own and writes the manifest last, so a folder
// without a manifest is still being staged:
//
//   <zelta>/update/<version>/      <version> in dotted numbers
//       staged.json        {"version": "<version>", "app": "Kavrin.app"}
//       companions/        becomes <zelta>/<version>: the local server `main` and ZeltaManager.app
//       Kavrin.app/        replaces <applications>/Kavrin.app
//
// Nothing of it is taken through a link.
// Installing moves the companions folder and the app bundle into place, each by a rename, and only
// removes what they replace once both are in place; a failure on the way puts everything back.
struct InstallLocations {
    std::filesystem::path zeltaDir;        // the hidden folder holding one folder per version
    std::filesystem::path applicationsDir; // where the app bundle is installed
};

// A refused or failed installation; `status` is the HTTP status that reports it.
class InstallError : public std::runtime_error {
public:
    InstallError(int status, const std::string &message) : std::runtime_error(message), status(status) {}
    int status;
};

// Installs the newest staged version above the installed one and returns it; staged versions at
// or below it are removed, so an update never goes backwards. Installs run one at a time: one asked
// for while another runs is refused at once (409, "an update is being installed"). `whileHeld`, for
// tests, runs once this install has its turn, before it looks at what is staged.
std::string installStagedUpdate(const InstallLocations &locations, const std::function<void()> &whileHeld = {});

// Finishes or undoes an install that was ended half-way (between its renames), as every install
// does first: the app and the companions in place are whole afterwards, and a staged version is
// whole again or gone. Throws InstallError when the file system refuses.
void recoverInterruptedInstall(const InstallLocations &locations);

// The executable inside a bundle: <bundle>/Contents/MacOS/<bundle name without ".app">.
std::filesystem::path bundleExecutable(const std::filesystem::path &bundle);

} // namespace kavrin::manager
