/*
 * Runs a queue page on behalf of a driver, which supplies the cards, the footer and the run
 * itself. The constructor hooks up changes and failures, builds the page once and only then starts
 * the run; later changes request a rebuild of cards, footer and shade together.
 */
#include "features/kit/queue_page.h"

#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/shell/in_shell.h"
#include "ui/shell/navigator.h"
#include "ui/shell/snack_bar.h"
#include "ui/theme/zelta_theme.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

QueuePage::QueuePage(AppContext &context, std::unique_ptr<QueuePageDriver> driver, QWidget *parent)
    : QWidget(parent), context_(context), driver_(std::move(driver)) {
    setObjectName(driver_->pageName());
    frame_ = QueueRunFrame::build(this, context, driver_->footerName());

    driver_->watch(subscriptions_, [this] { scheduleRebuild(); });
    driver_->attach(this, [this](const QString &text) {
        showSnackBar(this, SnackBar{.text = text, .background = appTheme(this).errorRed}, clockOf(context_));
    });
    rebuild();
    driver_->start(this);
}

QueuePage::~QueuePage() {
    // leave() may already have run from the back or start-new button, so a driver has to bear more
    // than one call.
    driver_->leave(this);
}

void QueuePage::scheduleRebuild() { rebuildSoon_.request(); }

void QueuePage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeShade();
}

void QueuePage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    placeShade();
}

void QueuePage::placeShade() {
    // The shade appears only while work is going on and the page stands outside the shell.
    const bool shown = !InShell::of(this) && driver_->working();
    frame_.placeShade(this, shown);
}

void QueuePage::rebuild() {
    buildCards();
    buildFooter();
    frame_.showBuilt();
    placeShade();
}

void QueuePage::buildCards() {
    frame_.clearCards();
    const int length = driver_->queueLength();
    for (int index = 0; index < length; ++index) {
        frame_.cards->addWidget(driver_->card(*this, index, frame_.cardsHost));
    }
    // Takes up the spare height, so a short queue stays at the top.
    frame_.cards->addStretch(1);
}

void QueuePage::buildFooter() {
    QueueFooter contents = driver_->footer(appTheme(this), [this] { pressStartNew(); });
    contents.back = [this] { pressBack(); };
    frame_.buildFooter(contents);
}

void QueuePage::pressBack() {
    Navigator *navigator = navigatorOf(this);
    // The run is left only if the navigator really popped; a refused pop changes nothing.
    if (navigator != nullptr && navigator->pop()) {
        driver_->leave(this);
    }
}

void QueuePage::pressStartNew() {
    // A live run is never dropped by this button.
    if (driver_->runLive()) {
        return;
    }
    driver_->leave(this);
    context_.providers.read(sessionInfoProvider)->setChangedSession(false);
    // The module starts afresh: the page may go with the old screen.
    driver_->startNew(this);
}

} // namespace kavrin
