/*
 * Helpers for tests of types with a JSON form: they list an object's keys, parse literal text, and
 * check that a refused read names the key at fault.
 */
#pragma once

#include "base/async/errors.h"
#include "models/json_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrin::test {

inline std::vector<std::string> keysOf(const Json &map) {
    std::vector<std::string> keys;
    for (const auto &item : map.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

inline Json parse(const char *text) {
    return Json::parse(text);
}

// Runs the read and expects it to fail with a message naming `key`.
template <typename Read>
void expectReadFails(Read read, const std::string &key, const std::string &context) {
    try {
        read();
        ADD_FAILURE() << context << ": the read succeeded";
    } catch (const Failure &failure) {
        // The quotes belong to the search, so "name" isn't found in a message about "username".
        EXPECT_NE(std::string(failure.what()).find("\"" + key + "\""), std::string::npos)
            << context << ": " << failure.what();
    }
}

} // namespace kavrin::test
