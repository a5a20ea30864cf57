#pragma once

#include <gtest/gtest.h>

#include <string>

#include "HttpClient.h"

namespace tavrel::test {

// Runs f and returns the HttpError message it threw; fails the test when nothing was thrown.
template <typename F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const tavrel::HttpError& e) {
        return e.what();
    }
    ADD_FAILURE() << "expected an HttpError";
    return {};
}

}  // namespace tavrel::test
