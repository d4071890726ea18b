#pragma once

#include "models/change_notifier.h"
#include "models/json_read.h"
#include "models/route_output.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

namespace kavrin {

// A group of session tracks for printing: a name, a colour and optionally the output or bus that
// feeds it. Views edit the fields in place and then call notifyListeners().
class ExportCategory : public ChangeNotifier {
public:
    static constexpr quint32 defaultColor = 0xFFFF6B3D;

    struct Args {
        QString categoryName;
        QString id;
        quint32 color = defaultColor;
        bool match = false;
        std::optional<RouteOutput> routeOutput;
        bool selected = false;
    };

    explicit ExportCategory(Args args);
    static std::shared_ptr<ExportCategory> create(Args args);

    QString id;
    QString categoryName;
    std::optional<RouteOutput> routeOutput;
    quint32 color = defaultColor;
    bool match = false;
    // Selection in the print dialog's category list.
    bool selected = false;

    // A new category with the same values (route outputs are immutable values, so sharing one and
    // copying it are the same thing).
    std::shared_ptr<ExportCategory> copyWith() const;
    // A fresh category with the same id, name and route output and every other field at its
    // default; the settings page copies categories into and out of its editable store this way.
    static std::shared_ptr<ExportCategory> fromExportCategory(const ExportCategory &category);

    Json toJson() const;
    static std::shared_ptr<ExportCategory> fromJson(const Json &map);
};

using ExportCategoryList = std::vector<std::shared_ptr<ExportCategory>>;

// The export categories in use. Every category in the list has this store's notification
// registered on it, so a change a category notifies is notified again by the store.
class ExportLocalData : public ChangeNotifier {
public:
    ExportLocalData();

    const ExportCategoryList &categories() const { return *categories_; }
    // The list object itself, as setAllCategories took it.
    const std::shared_ptr<ExportCategoryList> &categoryList() const { return categories_; }

    void addCategory(const std::shared_ptr<ExportCategory> &category);
    // Removes the first entry that is this category; notifies even when it wasn't there.
    void removeCategory(const std::shared_ptr<ExportCategory> &category);
    // Takes the given list itself as the store's list: stops listening to the old categories and
    // listens to the new ones.
    void setAllCategories(std::shared_ptr<ExportCategoryList> list);

private:
    std::shared_ptr<ExportCategoryList> categories_;
    Subscriptions subscriptions_;
};

} // namespace kavrin
