#pragma once

#include <QWidget>

namespace kavrin {

struct AppContext;

// The floating bar under the prints: the selection count, "Clear selected" and "Set parameters".
// `hostText` follows the count.
class CommandFooter : public QWidget {
    Q_OBJECT
public:
    CommandFooter(AppContext &access, const QString &hostText, QWidget *parent = nullptr);

private:
    [[maybe_unused]] AppContext &access_;
};

} // namespace kavrin
