#pragma once

#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

// Every table test starts from the engine's start-up state (ANSI, shared,
// area "1", nothing open) in a working directory of its own.
class EngineFixture {
public:
    EngineFixture() { reset(); }
    ~EngineFixture() { reset(); }
    static void reset()
    {
        tables::DBCloseAll();
        tables::SetExclusive(false);
        tables::SetCharSet(tables::CharSet::Ansi);
        tables::DBSelectArea(QStringLiteral("1"));
    }
    TempDir dir;
};

class TablesTest : public ::testing::Test, public EngineFixture {};

template <class Param>
class TablesParamTest : public ::testing::TestWithParam<Param>, public EngineFixture {};
