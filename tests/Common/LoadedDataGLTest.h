// A test over loaded data files that draws: the GL device attached when there is a display,
// every loaded table freed before it is detached, and the pixel checks of drawing tests.
#ifndef RUNNER_TESTS_COMMON_LOADEDDATAGLTEST_H
#define RUNNER_TESTS_COMMON_LOADEDDATAGLTEST_H

#include "Common/GLTestContext.h"
#include "Common/GameDataTestSupport.h"

namespace datatest {

class LoadedDataGLTest : public LoadedDataTest {
protected:
    void SetUp() override
    {
        m_gl = gltest::AttachDevice();
        LoadedDataTest::SetUp();
    }

    // Queued vertices are drawn and the texture slots freed while the context is still there.
    void TearDown() override
    {
        if (m_gl) FlushBatch();
        LoadedDataTest::TearDown();
        if (m_gl) gltest::DetachDevice();
    }

    static uint32_t Pixel(int x, int y) { return gltest::ReadPixel(x, y); }
    static void Clear() { gltest::FlushAndClear(); }
    static void ExpectPixels(const std::string& where, std::initializer_list<std::tuple<int, int, uint32_t>> pixels)
    {
        gltest::ExpectPixels(where, pixels);
    }

    bool m_gl = false;
};

} // namespace datatest

#endif
