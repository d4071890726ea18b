/*
 * Checks that filling the routing page's needs from an app context is refused by name when an
 * entry is empty; each case blanks one entry before the filler runs.
 */
#include "features/routing/routing_needs.h"

#include "filler_refusals.h"

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(RoutingPageNeeds, ARunLackingWhatTheRoutingPageUsesIsRefusedByName) {
    const test::MissingForFiller cases[] = {
        {"the outputs read", [](AppContext &c) { c.getOutputs = nullptr; }, u"getOutputs"_s},
        {"the clock", [](AppContext &c) { c.clock = nullptr; }, u"The clock"_s},
    };
    test::expectFillerNamesWhatIsMissing([](AppContext &context) { routingPageNeeds(context); }, cases);
}

} // namespace
} // namespace kavrin
