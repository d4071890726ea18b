#pragma once

#include "models/change_notifier.h"
#include "models/route_output.h"

#include <QRegularExpression>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QLabel;
class QScrollArea;

namespace kavrin {

class AnimatedValue;
class RouteOutputNotifier;
class ZeltaMenuSearchField;

// Which list a menu body offers: the import outputs split into Output and Bus tabs (the routing
// rows and the class settings), or the export list with outputs and buses mixed (the export twins).
enum class OutputMenuKind { routing, exportOutputs };

// One shown entry: the output and the tab it came from ("Output" or "Bus"; empty on the export list).
struct RouteEntry {
    RouteOutput output;
    QString tag;
};

// The search pattern for a query, or none when the query is blank. Each character is escaped on
// its own before the pieces are joined, so nothing the user types is ever compiled as a pattern.
std::optional<QRegularExpression> routeSearchPattern(const QString &query);

// What a body shows for the store, the query and the tab (0 Output, 1 Bus).
std::vector<RouteEntry> shownRouteEntries(OutputMenuKind kind, const RouteOutputNotifier &routes,
                                          const QString &query, int tab);

// The rows of a menu body, painted rather than made of widgets so that a store with hundreds of
// buses rebuilds cheaply. The pointer moving over a row highlights it; a click chooses it.
class RouteList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 34;

    RouteList(std::function<void(int)> onHover, std::function<void(int)> onTap, QWidget *parent);

    void setEntries(const std::vector<RouteEntry> &entries, bool showTags);
    void setHighlight(int index);
    int highlight() const { return highlight_; }
    QRect rowRect(int index) const;
    int rowAt(QPoint point) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void(int)> onHover_;
    std::function<void(int)> onTap_;
    std::vector<RouteEntry> entries_;
    bool showTags_ = false;
    int highlight_ = 0;
};

// The Output/Bus switch of the routing menu: two equal halves under a sliding thumb. A tap reports
// its half even when that half is already selected; the owner moves the selection.
class RoutingSegmented : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    static constexpr int kThumbMs = 180;

    RoutingSegmented(int selected, std::function<void(int)> onChange, QWidget *parent);

    void setSelected(int index);
    int selected() const { return selected_; }
    QRect halfRect(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int selected_;
    std::function<void(int)> onChange_;
    AnimatedValue *thumb_;
};

// The searchable body of an output menu. A new one is made for each opening, so nothing of a
// search, tab or highlight outlives the menu. It follows the store while it lives.
class RoutingMenuBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 8;

    // `onSelect` gets the chosen entry after `closeMenu` has run.
    RoutingMenuBody(OutputMenuKind kind, std::shared_ptr<RouteOutputNotifier> routes,
                    std::function<void(const RouteOutput &)> onSelect, std::function<void()> closeMenu,
                    QWidget *parent = nullptr);

    QString query() const { return query_; }
    int tab() const { return tab_; }
    int highlight() const { return highlight_; }
    bool searchActive() const;
    const std::vector<RouteEntry> &shownEntries() const { return entries_; }
    // The line shown in place of an empty list, or empty while there are entries.
    QString emptyText() const;
    // A read of the list failed: an empty list says why instead of "No outputs found".
    void showReadFailure(const QString &reason);

    ZeltaMenuSearchField *searchField() const { return search_; }
    RoutingSegmented *tabs() const { return tabs_; }
    RouteList *list() const { return list_; }
    QScrollArea *scrollArea() const { return scroll_; }

    // Arrows, Enter and type-to-search; false when the key is not the body's.
    bool handleKey(QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void setQuery(const QString &query);
    void setTab(int index);
    void setHighlight(int index);
    int clamped(int index) const;
    void ensureVisible(int index);
    void choose(int index);

    const OutputMenuKind kind_;
    std::shared_ptr<RouteOutputNotifier> routes_;
    std::function<void(const RouteOutput &)> onSelect_;
    std::function<void()> closeMenu_;

    QString query_;
    int tab_ = 0;
    int highlight_ = 0;
    std::vector<RouteEntry> entries_;
    QString readFailure_;

    ZeltaMenuSearchField *search_;
    QWidget *tabsRow_ = nullptr;
    RoutingSegmented *tabs_ = nullptr;
    QScrollArea *scroll_;
    RouteList *list_;
    QLabel *empty_;
    Subscriptions subscriptions_;
};

} // namespace kavrin
