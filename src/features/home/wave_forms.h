#pragma once

#include <QWidget>

namespace kavrin {

struct AppContext;

// The import track list the Import screen shows once there are files or tracks: one row per
// track, kept in place as the tracks are classified, converted and their peaks arrive.
class WaveForms : public QWidget {
    Q_OBJECT
public:
    explicit WaveForms(AppContext &context, QWidget *parent = nullptr);
    ~WaveForms() override;
};

} // namespace kavrin
