#pragma once

#include "ServerHarness.h"

#include <gtest/gtest.h>

// A fixture whose suite shares one demo server, started before its first
// test and stopped after its last.
class ServerSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new ServerHarness();
        server->start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    static inline ServerHarness *server = nullptr;
};
