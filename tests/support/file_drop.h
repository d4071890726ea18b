#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace kavrin::test {

// Drags the paths over `zone` and lets go at its centre, as the platform delivers a drop from a
// file manager; `whileOver` runs while they hover. False when the zone refused them.
inline bool dropFiles(QWidget *zone, const QStringList &paths, const std::function<void()> &whileOver = {}) {
    QList<QUrl> urls;
    for (const QString &path : paths) {
        urls << QUrl::fromLocalFile(path);
    }
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint centre = zone->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    if (whileOver) {
        whileOver();
    }
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
    return true;
}

} // namespace kavrin::test
