#pragma once

#include "shared/shell/placeholder_page.h"

#include <QString>

namespace kavrin {

struct AppContext;

// Stands in for the sign-in screen when a mandatory update is out; it has no way onward.
class CheckUpdate : public PlaceholderPage {
    Q_OBJECT
public:
    CheckUpdate(AppContext &context, QString siliconLink, QString intelLink, QWidget *parent = nullptr);

    const QString &siliconLink() const { return siliconLink_; }
    const QString &intelLink() const { return intelLink_; }

private:
    QString siliconLink_;
    QString intelLink_;
};

} // namespace kavrin
