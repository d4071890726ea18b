#include "ui/shell/widget_daw_view.h"

#include "engines/daw/daw_outputs.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/shell/daw_notices.h"
#include "ui/shell/pro_tools_english_dialog.h"

#include <QPointer>
#include <QWidget>

#include <map>

namespace kavrin {

namespace {

// Holds the widget weakly: a read may outlive its page. The notices a widget put up go with it
// (DawNotices drops an owner's cards), so nothing is left over the window once its page is gone.
class WidgetDawView final : public DawView {
public:
    WidgetDawView(NavigatorKey &root, QWidget *view) : root_(root), view_(view) {
        if (view != nullptr) {
            // Through a receiver of its own, so the connection goes with this view.
            QObject::connect(view, &QObject::destroyed, &receiver_, [this] { viewGone(); });
        }
    }

    bool mounted() const override { return view_ && view_->isVisible(); }

    NoticeId showLoadingNotice(const QString &text) override {
        DawNotices *notices = noticesNow();
        return notices ? remember(notices, notices->showLoading(text, view_)) : 0;
    }

    void removeNotice(NoticeId notice) override {
        const auto found = shownOn_.find(notice);
        if (found == shownOn_.end()) {
            return;
        }
        const QPointer<DawNotices> notices = found->second;
        shownOn_.erase(found);
        if (view_ && notices) {
            notices->remove(notice);
        }
    }

    NoticeId showErrorNotice(const QString &title, const QString &line, std::function<void()> retry) override {
        DawNotices *notices = noticesNow();
        return notices ? remember(notices, notices->showError(title, line, std::move(retry), view_)) : 0;
    }

    QCoro::Task<> showProToolsEnglishDialog() override {
        if (!view_) {
            co_return;
        }
        co_await kavrin::showProToolsEnglishDialog(root_);
    }

private:
    DawNotices *noticesNow() const { return view_ ? DawNotices::of(view_->window()) : nullptr; }

    NoticeId remember(DawNotices *notices, NoticeId id) {
        shownOn_[id] = notices;
        return id;
    }

    NavigatorKey &root_;
    QPointer<QWidget> view_;
    QObject receiver_;
    // The window each notice went up on: the widget may move to another one meanwhile.
    std::map<NoticeId, QPointer<DawNotices>> shownOn_;
};

} // namespace

std::shared_ptr<DawView> dawViewOf(AppContext &context, QWidget *view) { return dawViewOf(context.navigatorKey, view); }

std::shared_ptr<DawView> dawViewOf(NavigatorKey &root, QWidget *view) {
    return std::make_shared<WidgetDawView>(root, view);
}

QCoro::Task<> readDawOutputs(AppContext &context, QWidget *view) {
    ProviderContainer &providers = context.providers;
    const auto outputs = providers.read(dawOutputsProvider);
    co_await outputs->getOutputs(dawViewOf(context, view), providers.read(utilityStatesProvider),
                                 providers.read(routeOutputProvider), providers.read(instrumentNotifierProvider));
}

} // namespace kavrin
