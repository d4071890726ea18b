/*
 * Answers a request to print from Logic Pro with a Failure that names the print.
 */
#include "core/async/errors.h"
#include "core/daw/logic/logic_driver.h"
#include "core/models/export/export_data_model.h"
#include "core/models/export/print_model.h"

namespace kavrin {

using namespace Qt::StringLiterals;

QCoro::Task<> LogicDriver::bounceMix(std::shared_ptr<ExportDataModel> exportModel,
                                     std::shared_ptr<PrintModel> print, CancellationToken stop) {
    const auto self = shared_from_this();
    (void)exportModel;
    (void)stop;
    throw Failure(u"Printing \""_s + print->name + u"\" from Logic Pro is not built yet."_s);
    // Control does not get here, but the statement makes the function a coroutine, so the Failure
    // is held in the task and rethrown to whoever awaits it.
    co_return;
}

} // namespace kavrin
