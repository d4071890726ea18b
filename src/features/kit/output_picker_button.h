#pragma once

#include "base/async/task_scope.h"
#include "features/kit/routing_menu_body.h"
#include "models/change_notifier.h"
#include "models/route_output.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>

namespace kavrin {

class RouteOutputNotifier;

// How one of the output drop-downs draws its button.
struct OutputPickerLook {
    int height = 34;
    int labelSize = 12;
    // Between the label and the chevron.
    int gap = 6;
};

// The floating menu of an output drop-down: a pop-up window in the app's menu shape and colour
// around one menu body. It closes on a click outside or Escape and deletes itself once closed.
class OutputMenuPopup : public QWidget {
    Q_OBJECT
public:
    // The room the elevation's shadow takes around the box.
    static constexpr int kShadow = 10;

    OutputMenuPopup(OutputMenuKind kind, std::shared_ptr<RouteOutputNotifier> routes,
                    std::function<void(const RouteOutput &)> onSelect, QSize maxSize, const QWidget *themeFrom);

    RoutingMenuBody *body() const { return body_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    RoutingMenuBody *body_;
};

// The button of an output drop-down: the current choice and a chevron in a rounded field. A click
// opens a fresh menu over the button and runs `onOpen`, which the menu does not wait for.
class OutputPickerButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Menu {
        OutputMenuKind kind = OutputMenuKind::routing;
        std::shared_ptr<RouteOutputNotifier> routes;
        // No limit when empty.
        QSize maxSize;
        std::function<QCoro::Task<>()> onOpen;
        std::function<void(const RouteOutput &)> onSelect;
    };

    OutputPickerButton(OutputPickerLook look, Menu menu, QWidget *parent);
    ~OutputPickerButton() override;

    // An empty label shows "Select output".
    void setLabel(const QString &label);
    QString label() const { return text(); }
    // The menu while it is open.
    OutputMenuPopup *openMenu() const { return popup_.data(); }
    const OutputPickerLook &look() const { return look_; }
    // Registrations that end with the button (the twins follow their stores through them).
    Subscriptions &subscriptions() { return subscriptions_; }
    // Called off once the button went: the work its menu starts takes it.
    CancellationToken token() const { return scope_.token(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showMenu();

    OutputPickerLook look_;
    Menu menu_;
    QPointer<OutputMenuPopup> popup_;
    Subscriptions subscriptions_;
    // The menu's read on opening: it goes with the button.
    TaskScope scope_;
};

} // namespace kavrin
