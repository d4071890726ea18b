#pragma once

#include "base/async/once_per_turn.h"
#include "base/async/task_scope.h"
#include "models/change_notifier.h"
#include "models/daw.h"

#include <QColor>
#include <QPointer>
#include <QSize>
#include <QStringView>
#include <QWidget>

#include <memory>
#include <unordered_map>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kavrin {

struct AppContext;
class PrintItem;
class PrintModel;
class PrintsTableModel;
class ZeltaCheckbox;

// The eight columns that the header, the print rows and the placeholder rows share. Each is
// described once, in `describe`; a new column is a name here, its description there and its
// widget in PrintItem.
namespace printColumns {
enum Column { expand, select, name, content, type, mode, format, actions, count };

struct Description {
    // A fixed width, or a share of what the fixed columns leave.
    int width = 0;
    int flex = 0;
    // The header's title; none where the header holds a control or nothing.
    QStringView title;
    // The bar a placeholder row shows; none where it shows its own or nothing.
    QSize ghost;
    // Where a print row's widget sits in its cell; a filling one takes the cell's whole width.
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool fill = false;
};

constexpr Description describe(Column column) {
    switch (column) {
    case expand: return {.width = 22, .alignment = Qt::AlignCenter};
    case select: return {.flex = 1, .ghost = {16, 16}};
    case name: return {.flex = 3, .title = u"Name", .ghost = {96, 10}, .fill = true};
    case content: return {.flex = 2, .title = u"Content", .ghost = {48, 10}, .fill = true};
    case type: return {.flex = 1, .title = u"Type", .ghost = {18, 18}};
    case mode: return {.width = 60, .title = u"Mode", .ghost = {18, 18}};
    case format: return {.flex = 2, .title = u"Format", .ghost = {46, 10}, .fill = true};
    case actions: return {.width = 96, .alignment = Qt::AlignRight | Qt::AlignVCenter};
    case count: break;
    }
    return {};
}
} // namespace printColumns

// The prints of the export model in two sections, favourites and custom prints: select, rename,
// switch type and mode, open the breakdown, edit, star and delete (the view of a PrintsTableModel;
// its rows and painted pieces are print_item and prints_table_parts). Rows are kept per print, so
// a rebuild only moves and refreshes them, and a name keystroke touches its own row alone.
class PrintsTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBottomSpace = 84;
    static constexpr int kGhostRows = 14;
    static constexpr int kFooterButtonWidth = 195;
    static constexpr int kTooltipWidth = 400;
    static constexpr int kBreakdownMs = 200;
    static constexpr QRgb kFavoriteYellow = 0xFFFFDB0D;
    static constexpr QRgb kMuteOrange = 0xFFCF5F00;
    static constexpr QRgb kDeleteRed = 0xFFFF453A;

    explicit PrintsTable(AppContext &context, QWidget *parent = nullptr);
    ~PrintsTable() override;

    // Brings the sections and rows in line with the export model's prints now.
    void rebuild();

    bool favoritesExpanded() const;
    bool customExpanded() const;
    bool isBreakdownOpen(const PrintModel &print) const;
    // The print's row while it is in the table.
    QWidget *rowOf(const PrintModel &print) const;
    // How many times the rows were brought in line (the bench checks a keystroke makes none).
    int rebuilds() const { return rebuilds_; }

private:
    friend class PrintItem;

    void buildCard();
    void buildPlaceholder();
    void onHeaderCheckbox();
    void onRowCheckbox(const std::shared_ptr<PrintModel> &print);
    void onFavorite(const std::shared_ptr<PrintModel> &print);
    void onDelete(const std::shared_ptr<PrintModel> &print);
    void deletePrint(const std::shared_ptr<PrintModel> &print);
    void onCreateCustomPrint();
    void onEdit(const std::shared_ptr<PrintModel> &print);
    void toggleBreakdown(const PrintModel &print);

    AppContext &context_;
    std::shared_ptr<PrintsTableModel> model_;
    Subscriptions subscriptions_;
    OncePerTurn rebuildSoon_{this, [this] { rebuild(); }};

    std::unordered_map<const PrintModel *, PrintItem *> rows_;
    int rebuilds_ = 0;

    QScrollArea *scroll_ = nullptr;
    QWidget *placeholder_ = nullptr;
    ZeltaCheckbox *headerCheckbox_ = nullptr;
    QVBoxLayout *rowList_ = nullptr;
    QWidget *favoritesHeader_ = nullptr;
    QWidget *customHeader_ = nullptr;
    QWidget *shortcutHelp_ = nullptr;
    std::optional<RunningDaw> shortcutHelpDaw_;
    // The dialogs a row opened: they go with the table.
    TaskScope scope_;
};

// What the shortcut help says where this desktop has no system-wide hot keys.
inline constexpr char shortcutsUnavailableText[] =
    "System-wide shortcuts are not available on this desktop: the shortcut method can't create prints here.";

// Whether the run's system-wide hot keys can act, so that the shortcut help may offer them.
bool systemWideShortcutsAvailable(const AppContext &context);

// The shortcut help beside "Create custom print": Logic Pro's wording when Logic Pro alone runs, the
// general one otherwise, or shortcutsUnavailableText when the keys can't act. Rich text, at most
// PrintsTable::kTooltipWidth wide.
QString shortcutTooltipMessage(std::optional<RunningDaw> daw, bool available, const QColor &primaryLabel,
                               const QColor &secondaryLabel);

} // namespace kavrin
