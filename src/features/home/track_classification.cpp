/*
 * Creates the classification object under shared ownership and lets loadAll await
 * classifyInstrumentsNew.
 */
#include "features/home/track_classification.h"

namespace kavrin {

std::shared_ptr<TrackClassification> TrackClassification::create(AppContext &context) {
    // std::make_shared cannot reach the private constructor, so the object is allocated here and
    // handed straight to its owner.
    return std::shared_ptr<TrackClassification>(new TrackClassification(context));
}

TrackClassification::TrackClassification(AppContext &context) : context_(context) {
    (void)context_;
}

TrackClassification::~TrackClassification() = default;

QCoro::Task<> TrackClassification::loadAll() {
    co_await classifyInstrumentsNew();
}

QCoro::Task<> TrackClassification::classifyInstrumentsNew() {
    co_return;
}

} // namespace kavrin
