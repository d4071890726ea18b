#pragma once

#include "models/change_notifier.h"
#include "models/route_output.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace kavrin {

class BusReadingOverlay;
class CommandFooter;
class ExportDataModel;
class ExportMainModel;
class ExportMainView;
struct AppContext;

// The Export module's root screen. `data` is a recalled queued session (none: the current
// export settings); with openCreateCustomPrint the print dialog opens at start. Its start-up and
// hot keys are its model's (ExportMainModel), which goes with the screen.
class ExportMain : public QWidget {
    Q_OBJECT
public:
    explicit ExportMain(AppContext &context, std::shared_ptr<ExportDataModel> data = {},
                        bool openCreateCustomPrint = false,
                        std::optional<std::vector<RouteOutput>> routes = {},
                        QWidget *parent = nullptr);
    ~ExportMain() override;

    const std::shared_ptr<ExportDataModel> &data() const;
    bool openCreateCustomPrint() const;
    const std::optional<std::vector<RouteOutput>> &routes() const;
    // Start-up has ended (the app bar's ready flag); the hot keys are registered from then on.
    bool isReady() const;
    // Its navigator has let it go (it is deleted later): it takes no more work.
    bool isReplaced() const;

private:
    class Area;

    // Start-up's end: the ready app bar, and the hot keys dropped once the screen is replaced.
    void startedUp();

    void buildAppBar();
    void updateBusOverlay();
    void layoutArea();

    AppContext &context_;
    Subscriptions subscriptions_;
    QPointer<QWidget> appBar_;
    Area *area_ = nullptr;
    ExportMainView *view_ = nullptr;
    CommandFooter *footer_ = nullptr;
    QPointer<BusReadingOverlay> busOverlay_;
    // The screen's start-up and its hot keys' work: it goes with the screen.
    std::unique_ptr<ExportMainModel> model_;
};

} // namespace kavrin
