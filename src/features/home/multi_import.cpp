/*
 * Constructs a bare widget around a context that must outlive it.
 */
#include "features/home/multi_import.h"

namespace kavrin {

MultiImport::MultiImport(AppContext &context, QWidget *parent) : QWidget(parent), context_(context) {}

MultiImport::~MultiImport() = default;

} // namespace kavrin
