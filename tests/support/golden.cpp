/*
 * Compares text with a stored file as UTF-8, or writes the file and returns without comparing when
 * the environment asks for it. A failed ASSERT_TRUE leaves only this function, so the calling test
 * runs on.
 */
#include "golden.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace kavrin::test {

void expectMatchesGolden(const QString &text, const QString &name) {
    const QString path = QStringLiteral(KAVRIN_GOLDEN_DIR "/") + name;
    if (qEnvironmentVariable("KAVRIN_UPDATE_GOLDEN") == QLatin1String("1")) {
        // A name may hold subfolders, which open() would not create.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        out.write(text.toUtf8());
        return;
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly))
        << "no golden file " << path.toStdString() << " (run with KAVRIN_UPDATE_GOLDEN=1 to write it)";
    EXPECT_EQ(text, QString::fromUtf8(in.readAll())) << "differs from " << path.toStdString();
}

} // namespace kavrin::test
