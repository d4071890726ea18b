/*
 * Builds, copies and serialises categories, and keeps the store that passes on their
 * notifications. The store registers a callback on the categories it takes, and that callback runs
 * its own notifyListeners, so a change notified by a category reaches the store's listeners within
 * the same call. The store updates its list and its registrations first and notifies last.
 */
#include "models/export/export_category.h"

#include <algorithm>

namespace kavrin {

ExportCategory::ExportCategory(Args args)
    : id(std::move(args.id)), categoryName(std::move(args.categoryName)),
      routeOutput(std::move(args.routeOutput)), color(args.color), match(args.match),
      selected(args.selected) {}

std::shared_ptr<ExportCategory> ExportCategory::create(Args args) {
    return std::make_shared<ExportCategory>(std::move(args));
}

std::shared_ptr<ExportCategory> ExportCategory::copyWith() const {
    // Going through create gives the copy an empty listener list; those listening to this category
    // don't hear the copy.
    return create({.categoryName = categoryName,
                   .id = id,
                   .color = color,
                   .match = match,
                   .routeOutput = routeOutput,
                   .selected = selected});
}

std::shared_ptr<ExportCategory> ExportCategory::fromExportCategory(const ExportCategory &category) {
    return create({.categoryName = category.categoryName, .id = category.id, .routeOutput = category.routeOutput});
}

Json ExportCategory::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["categoryName"] = categoryName;
    out["routeOutput"] = json::toJsonOrNull(routeOutput);
    out["color"] = color;
    out["match"] = match;
    out["selected"] = selected;
    return out;
}

std::shared_ptr<ExportCategory> ExportCategory::fromJson(const Json &map) {
    json::requireObject(map, "ExportCategory");
    return create({.categoryName = json::readText(map, "categoryName"),
                   .id = json::readText(map, "id"),
                   .color = json::readColor(map, "color", defaultColor),
                   .match = json::readFlag(map, "match", false),
                   .routeOutput = readRouteOutput(map, "routeOutput"),
                   .selected = json::readFlag(map, "selected", false)});
}

ExportLocalData::ExportLocalData() : categories_(std::make_shared<ExportCategoryList>()) {}

void ExportLocalData::addCategory(const std::shared_ptr<ExportCategory> &category) {
    categories_->push_back(category);
    // The callback holds a plain this, which works because subscriptions_ removes it when the
    // store is destroyed. A category added twice is registered twice, and one change then notifies
    // the store's listeners twice.
    subscriptions_.listen(category, [this] { notifyListeners(); });
    notifyListeners();
}

void ExportLocalData::removeCategory(const std::shared_ptr<ExportCategory> &category) {
    const auto it = std::find(categories_->begin(), categories_->end(), category);
    if (it != categories_->end()) {
        categories_->erase(it);
        subscriptions_.stopListening(category.get());
    }
    notifyListeners();
}

void ExportLocalData::setAllCategories(std::shared_ptr<ExportCategoryList> list) {
    // Clearing comes before registering, so a category that is in both the old and the new list
    // ends up with one registration per entry and not an extra one.
    subscriptions_.clear();
    // A null list becomes an empty one, since categories() dereferences the pointer without a
    // check.
    categories_ = list ? std::move(list) : std::make_shared<ExportCategoryList>();
    for (const auto &category : *categories_) {
        subscriptions_.listen(category, [this] { notifyListeners(); });
    }
    notifyListeners();
}

} // namespace kavrin
