// Every built-in family's registrar: no duplicate names, no null routines, names that fit.
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using Registrar = void (*)();

class RegistrarTablesTest : public testsupport::RuntimeTest {
protected:
    void TearDown() override
    {
        FreeBuiltinFunctions();
        RuntimeTest::TearDown();
    }
};

TEST_F(RegistrarTablesTest, FamiliesRegisterDistinctNamedRoutines)
{
    const Registrar registrars[] = {&InitGameFunctions, &InitGraphicsFunctions, &InitVertexFormatFunctions};
    for (Registrar registrar : registrars) {
        FreeBuiltinFunctions();
        registrar();
        ASSERT_GT(g_BuiltinFunctionCount, 0);
        std::set<std::string> names;
        for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) {
            const BuiltinFunctionEntry& e = g_BuiltinFunctions[i];
            EXPECT_NE(e.routine, nullptr) << e.name;
            EXPECT_GT(strlen(e.name), 0u);
            EXPECT_LT(strlen(e.name), sizeof e.name);
            EXPECT_TRUE(names.insert(e.name).second) << "registered twice: " << e.name;
            EXPECT_GE(e.argumentCount, -1) << e.name;
        }
    }
}

} // namespace
