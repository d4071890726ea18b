#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QUuid>

#include <functional>
#include <unordered_map>

namespace kavrin {

// One in-app shortcut: a key and the exact modifiers held with it. Cmd is Qt::ControlModifier
// (Qt maps the Mac's Command key there).
struct HotKey {
    QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    std::function<void()> onPress;
    std::function<void()> onRelease;
    // When given, the key is this widget's page's: it acts only while the widget shows in the
    // active window, so a page pushed over it or a pop-up keeps the key to itself. Once the owner
    // is gone the key never acts.
    QPointer<QWidget> owner;
};

// The app's own shortcuts. A shortcut acts only while one of the app's windows is active, and on
// the first key release after its matching press (QShortcut would fire on the press). Events are
// only watched, never eaten, so a registration of a bare modifier leaves it to everyone else.
// Registering a key combination again replaces the earlier registration: whoever registers it last
// is the one that acts, once per press.
class HotKeys : public QObject {
    Q_OBJECT
public:
    explicit HotKeys(QObject *parent = nullptr);
    ~HotKeys() override;

    void registerHotKey(HotKey hotKey);
    // Unknown or replaced identifiers are ignored.
    void unregisterHotKey(const QString &identifier);
    int registrations() const { return int(byCombination_.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Registration {
        HotKey hotKey;
        bool owned = false;
    };
    static quint64 combination(int key, Qt::KeyboardModifiers modifiers);
    static bool mayAct(const Registration &registration);

    std::unordered_map<quint64, Registration> byCombination_;
    // The registration whose press was seen last; it acts on the next release.
    QString armed_;
};

} // namespace kavrin
