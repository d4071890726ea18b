#pragma once

#include "shared/shell/placeholder_page.h"

namespace kavrin {

struct AppContext;

// The Import module's home screen. With needImportDialog it opens the session chooser of the
// detected DAW once its start-up checks are done.
class Home : public PlaceholderPage {
    Q_OBJECT
public:
    explicit Home(AppContext &context, bool needImportDialog = false, QWidget *parent = nullptr);
    bool needImportDialog() const { return needImportDialog_; }

private:
    bool needImportDialog_;
};

} // namespace kavrin
