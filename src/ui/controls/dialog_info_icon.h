#pragma once

#include <QString>

class QWidget;

namespace kavrin {

// A small info icon whose hover tooltip shows `message`, wrapped at 320 px.
QWidget *dialogInfoIcon(QWidget *context, const QString &message);

} // namespace kavrin
