#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace kavrin {

class PrintModel;
struct AppContext;

// The print dialog's picker: the print's export categories above its tracks. Brings the print up
// to date with the session when built, and changes it in place; `onChanged` follows every change
// of a track's or category's selection.
class StickyHeadersListScreen : public QWidget {
    Q_OBJECT
public:
    StickyHeadersListScreen(AppContext &access, std::shared_ptr<PrintModel> print, bool isNewPrint,
                            std::function<void()> onChanged, QWidget *parent = nullptr);

private:
    [[maybe_unused]] AppContext &access_;
    [[maybe_unused]] std::shared_ptr<PrintModel> print_;
    [[maybe_unused]] bool isNewPrint_;
    [[maybe_unused]] std::function<void()> onChanged_;
};

// Tick the print's categories whose routes the print's tracks feed, and colour them after the
// tracks, as the print dialog does for the print it shows.
void setCategoriesFromTracksExternal(AppContext &access, const std::shared_ptr<PrintModel> &print);
void setCategoriesColorBasedOnTracksExternal(AppContext &access, const std::shared_ptr<PrintModel> &print);

} // namespace kavrin
