#pragma once

#include <gtest/gtest.h>

#include "TestPki.h"

namespace tavrel::test {

// One CA and a TLS origin certificate for localhost for a whole test suite: creating them is the
// slow part.
class SuiteTls : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        pki_ = new TestPki();
        identity_ = new TlsIdentity(pki_->issueServerCertificate("DNS:localhost"));
    }
    static void TearDownTestSuite() {
        delete identity_;
        delete pki_;
        identity_ = nullptr;
        pki_ = nullptr;
    }

    static inline TestPki* pki_ = nullptr;
    static inline TlsIdentity* identity_ = nullptr;
};

}  // namespace tavrel::test
