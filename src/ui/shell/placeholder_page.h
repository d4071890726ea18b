#pragma once

#include <QDialog>
#include <QWidget>

namespace kavrin {

// Stands where a screen of the app will be: its name and "Not built yet".
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString &name, QWidget *parent = nullptr);
    QString name() const { return objectName(); }
    // A bar above the name, as the real screen has it.
    void setHeader(QWidget *header);
};

// The same for a dialog; it closes with its button.
class PlaceholderDialog : public QDialog {
    Q_OBJECT
public:
    explicit PlaceholderDialog(const QString &name, QWidget *parent = nullptr);
    QString name() const { return objectName(); }
};

} // namespace kavrin
