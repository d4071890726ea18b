/*
 * Checks which version texts may serve as a folder name. Line breaks anywhere, even a single one
 * at the end, a leading dot, two dots in a row and empty text are all refused.
 */
#include "base/paths/companion_folders.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(CompanionFolders, AVersionFolderNameIsTheWholeText) {
    const struct {
        QString version;
        bool allowed;
    } cases[] = {
        {u"3.0.0"_s, true},
        {u"1.2.0-beta_2"_s, true},
        {u"3.0.0\n"_s, false},
        {u"3.0.0\nx"_s, false},
        {u"\n3.0.0"_s, false},
        {u""_s, false},
        {u".hidden"_s, false},
        {u"1..2"_s, false},
        {u"1.0/../x"_s, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isVersionFolderName(c.version), c.allowed) << c.version.toStdString();
    }
}

} // namespace
} // namespace kavrin
