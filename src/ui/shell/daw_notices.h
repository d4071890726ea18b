#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace kavrin {

// The notices the DAW reads put over a window: each a card in the right-hand half, the cards
// stacked top to bottom in the order they came and the stack centred vertically. Only the cards
// take clicks; the rest of the window stays usable. One per window, made on first use.
class DawNotices : public QObject {
    Q_OBJECT
public:
    using Id = int;

    static constexpr int kMaxWidth = 340;
    static constexpr int kMargin = 24;
    static constexpr int kGap = 12;

    // The notices over `window` (a top-level widget); null without one.
    static DawNotices *of(QWidget *window);

    // Each notice belongs to `owner`: when it is destroyed its notices go with it.
    Id showLoading(const QString &text, QObject *owner);
    // "Retry" and "Cancel" both remove the notice; "Retry" then calls `retry`.
    Id showError(const QString &title, const QString &line, std::function<void()> retry, QObject *owner);
    // Unknown or already removed: nothing happens.
    void remove(Id id);

    // The cards up now, top to bottom.
    QList<QWidget *> cards() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit DawNotices(QWidget *window);

    Id add(Id id, QWidget *card, QObject *owner);
    void removeOwnedBy(const QObject *owner);
    void relayout();

    struct Entry {
        Id id;
        QPointer<QWidget> card;
        const QObject *owner;
    };

    QPointer<QWidget> window_;
    std::vector<Entry> entries_;
    Id lastId_ = 0;
};

} // namespace kavrin
