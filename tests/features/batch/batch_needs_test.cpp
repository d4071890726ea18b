/*
 * Runs the batch module's needs filler on a context without its clock and expects a refusal that
 * names the missing service.
 */
#include "features/batch/batch_needs.h"

#include "filler_refusals.h"

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(BatchNeeds, ARunLackingWhatTheQueuesUseIsRefusedByName) {
    const test::MissingForFiller cases[] = {
        {"the clock", [](AppContext &c) { c.clock = nullptr; }, u"The clock"_s},
    };
    test::expectFillerNamesWhatIsMissing([](AppContext &context) { batchNeeds(context); }, cases);
}

} // namespace
} // namespace kavrin
