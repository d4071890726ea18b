/*
 * Checks that file paths and names put into the local server's request paths come back unchanged
 * once the query is decoded, even when they hold characters that mean something in a URL.
 */
#include "engines/repositories/local_server_paths.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// What a server reads back from the query of a request path.
QString valueOf(const QString &path, const QString &key) {
    return QUrlQuery(path.section(u'?', 1)).queryItemValue(key, QUrl::FullyDecoded);
}

TEST(LocalServerPaths, QueryValuesArriveIntactWhateverTheyHold) {
    // An unescaped & would end the value early, and a # would cut off the rest of the query as a
    // fragment.
    const QString awkwardPath = u"/Users/me/R&B #1/50% + more=yes?.wav"_s;
    const QString awkwardPhrase = u"r&b #1 ü"_s;

    const QString instrument = instrumentRequestPath(awkwardPath, awkwardPhrase);
    EXPECT_TRUE(instrument.startsWith(u"/instrument?filename="_s));
    EXPECT_EQ(valueOf(instrument, u"filename"_s), awkwardPath);
    EXPECT_EQ(valueOf(instrument, u"repetition"_s), awkwardPhrase);
    EXPECT_FALSE(instrument.contains(u'#'));

    const QString refresh = instrumentRefreshRequestPath(awkwardPath, u"Lead & Harmony"_s);
    EXPECT_TRUE(refresh.startsWith(u"/instrument_refresh?filename="_s));
    EXPECT_EQ(valueOf(refresh, u"instrument_name"_s), u"Lead & Harmony"_s);

    // Compared as exact text: a slash becomes %2F and a space %20, not +.
    EXPECT_EQ(waveRequestPath(u"/a b.wav"_s, 30000), u"/wave?filename=%2Fa%20b.wav&num_points=30000"_s);
}

} // namespace
} // namespace kavrin
