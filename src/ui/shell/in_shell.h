#pragma once

#include <QWidget>

namespace kavrin {

// Marks the shell's module area: everything placed inside it is "in the shell".
class InShell : public QWidget {
    Q_OBJECT
public:
    explicit InShell(QWidget *parent = nullptr);

    // True when an InShell lies above `context`.
    static bool of(const QWidget *context);
};

} // namespace kavrin
