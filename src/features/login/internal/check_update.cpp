/*
 * Shows the update notice with a single Download button that leads to the browser. A click starts
 * download() in the screen's scope; it asks the system for the machine architecture, then opens
 * one of the two links stored at construction.
 */
#include "features/login/internal/check_update.h"

#include "features/login/login_form_controls.h"

#include "engines/services/system_info.h"
#include "features/login/login_needs.h"
#include "platform/url_opener.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/error_presenter.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

CheckUpdate::CheckUpdate(const LoginNeeds &needs, QString siliconLink, QString intelLink, QWidget *parent)
    : QWidget(parent), needs_(needs), siliconLink_(std::move(siliconLink)), intelLink_(std::move(intelLink)) {
    setObjectName(u"CheckUpdate"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();

    auto *logo = new QLabel(this);
    logo->setObjectName(u"logo"_s);
    logo->setPixmap(wordmark(100));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    auto *title = new QLabel(u"Update Available"_s, this);
    title->setObjectName(u"title"_s);
    title->setFont(zeltaFont(20, QFont::Light));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(24);

    auto *button = new ZeltaTextButton(
        u"Download"_s, ZeltaTextButtonVariant::primary, Sizes::md,
        [this] {
            // The architecture is asked for at each click and not stored, so a failed attempt can
            // simply be repeated.
            startOwned(scope_, needs_.errorPresenter, download(needs_.systemInfo, needs_.urlOpener, siliconLink_,
                                                  intelLink_));
        },
        this);
    button->setObjectName(u"Download"_s);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch();
}

// As a static coroutine with the links passed by value, it reads no member of the screen after its
// first await.
QCoro::Task<> CheckUpdate::download(SystemInfo &system, UrlOpener &opener, QString siliconLink, QString intelLink) {
    const QString machine = co_await system.getMachineArchitecture();
    // The screen never fetches the update itself: the browser does, over https only.
    co_await launchHttpsUrl(opener, machine == u"arm64" ? siliconLink : intelLink);
}

} // namespace kavrin
