/*
 * Checks that asking for the session needs of a context with one thing taken away is refused with
 * a message that names it.
 */
#include "features/session/session_needs.h"

#include "filler_refusals.h"

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(SessionNeeds, ARunLackingWhatTheChoosersUseIsRefusedByName) {
    // Label, the change that empties one entry, and the text the refusal must name.
    const test::MissingForFiller cases[] = {
        {"the file dialog", [](AppContext &c) { c.fileDialogs = nullptr; }, u"The file dialog"_s},
        {"the outputs read", [](AppContext &c) { c.getOutputs = nullptr; }, u"getOutputs"_s},
        {"the app's focus", [](AppContext &c) { c.sessions.focusZelta = nullptr; }, u"focusZelta"_s},
        {"the clock of the queue pages", [](AppContext &c) { c.clock = nullptr; }, u"The clock"_s},
    };
    test::expectFillerNamesWhatIsMissing([](AppContext &context) { sessionNeeds(context); }, cases);
}

} // namespace
} // namespace kavrin
