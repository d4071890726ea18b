#pragma once

#include <QWidget>

namespace kavrin {

struct AppContext;

// The multi-session import page: imports the queued import sessions one after another.
class MultiImport : public QWidget {
    Q_OBJECT
public:
    explicit MultiImport(AppContext &context, QWidget *parent = nullptr);
    ~MultiImport() override;

private:
    AppContext &context_;
};

} // namespace kavrin
