#pragma once

// What a test of ostrel-player on a page needs: a loopback HTTP server to serve the page
// and a scratch directory for the player's home and the test's files.

#include "tests/support/HttpTestServer.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <string>

class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_dir.empty()) << "no scratch directory"; }

    ostrel::test::HttpTestServer m_server;
    ostrel::test::ScratchDirectory m_scratch {"ostrel-player"};
    const std::string m_dir = m_scratch.path();
};
