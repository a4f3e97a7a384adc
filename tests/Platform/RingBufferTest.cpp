// RingBuffer: capacity of size - 1, wrap-around copies, and a two-thread stream that arrives intact.
#include "Platform/RingBuffer.h"

#include "Platform/Mutex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

class RingBufferTest : public ::testing::Test {
protected:
    void TearDown() override { ring.Destroy(); }
    RingBuffer ring;
};

TEST_F(RingBufferTest, SizeEightHoldsSevenBytesUntilTheReaderTakesSome)
{
    ASSERT_TRUE(ring.Init(8));
    EXPECT_EQ(ring.Available(), 0);
    EXPECT_EQ(ring.Space(), 7);
    const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(ring.Write(bytes, 10), 7);
    EXPECT_EQ(ring.Available(), 7);
    EXPECT_EQ(ring.Space(), 0);
    EXPECT_EQ(ring.Write(bytes, 1), 0);

    uint8_t out[4] = {};
    EXPECT_EQ(ring.Read(out, 2), 2);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(ring.Space(), 2);
    EXPECT_EQ(ring.Write(bytes + 7, 3), 2);
    EXPECT_EQ(ring.Write(bytes, 1), 0);

    std::vector<uint8_t> rest(16);
    EXPECT_EQ(ring.Read(rest.data(), 16), 7);
    const std::vector<uint8_t> expected = {3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(std::vector<uint8_t>(rest.begin(), rest.begin() + 7), expected);
    EXPECT_EQ(ring.Read(rest.data(), 1), 0);
}

TEST_F(RingBufferTest, WriteAtIndexSixOfEightSplitsTwoToTheEndAndThreeToTheStart)
{
    ASSERT_TRUE(ring.Init(8));
    uint8_t scratch[6] = {};
    ASSERT_EQ(ring.Write(scratch, 6), 6);
    ASSERT_EQ(ring.Read(scratch, 6), 6);
    ASSERT_EQ(ring.writeIndex, 6);

    const uint8_t bytes[5] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    EXPECT_EQ(ring.Write(bytes, 5), 5);
    EXPECT_EQ(ring.data[6], 0xA1);
    EXPECT_EQ(ring.data[7], 0xA2);
    EXPECT_EQ(ring.data[0], 0xA3);
    EXPECT_EQ(ring.data[1], 0xA4);
    EXPECT_EQ(ring.data[2], 0xA5);
    EXPECT_EQ(ring.writeIndex, 3);
    EXPECT_EQ(ring.Available(), 5);

    uint8_t out[5] = {};
    EXPECT_EQ(ring.Read(out, 5), 5);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), std::vector<uint8_t>(bytes, bytes + 5));
    EXPECT_EQ(ring.readIndex, 3);
}

TEST_F(RingBufferTest, InitZeroFillsAndRefusesUnusableSizes)
{
    ASSERT_TRUE(ring.Init(64));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(ring.data[i], 0) << i;
    EXPECT_NE(ring.lock, nullptr);
    ring.Destroy();
    EXPECT_EQ(ring.data, nullptr);
    EXPECT_EQ(ring.lock, nullptr);

    EXPECT_FALSE(ring.Init(0));
    EXPECT_FALSE(ring.Init(int64_t {1} << 32));
    const uint8_t b = 1;
    EXPECT_EQ(ring.Write(&b, 1), 0);
    EXPECT_EQ(ring.Available(), 0);
    EXPECT_EQ(ring.Space(), 0);
}

// The audio path: one thread writes a long numbered stream in uneven pieces, the
// other reads in different pieces; every byte must arrive once and in order.
TEST_F(RingBufferTest, ProducerAndConsumerThreadsPassEveryByteInOrder)
{
    ASSERT_TRUE(ring.Init(257));
    constexpr int kTotal = 200000;

    struct Shared {
        RingBuffer* ring;
        int written;
    } shared {&ring, 0};

    Thread producer;
    producer.stopLock = new Mutex("TermMutex");
    ASSERT_TRUE(producer.Start(
        [](Thread* self) {
            auto* s = static_cast<Shared*>(self->data);
            uint8_t piece[97];
            int next = 0;
            int round = 0;
            while (next < kTotal && !self->IsStopRequested()) {
                const int want = 1 + (round++ * 37) % 97;
                const int n = want < kTotal - next ? want : kTotal - next;
                for (int i = 0; i < n; ++i) piece[i] = static_cast<uint8_t>((next + i) * 31 + 7);
                const int done = s->ring->Write(piece, n);
                next += done;
                if (done == 0) SleepMilliseconds(0);
            }
            s->written = next;
        },
        &shared, "producer"));

    std::vector<uint8_t> received;
    received.reserve(kTotal);
    uint8_t piece[61];
    int round = 0;
    int idle = 0;
    while (static_cast<int>(received.size()) < kTotal && idle < 2000000) {
        const int got = ring.Read(piece, 1 + (round++ * 13) % 61);
        if (got == 0) {
            ++idle;
            SleepMilliseconds(0);
            continue;
        }
        idle = 0;
        received.insert(received.end(), piece, piece + got);
    }
    producer.RequestStop();
    producer.Join();
    delete producer.stopLock;

    EXPECT_EQ(shared.written, kTotal);
    ASSERT_EQ(static_cast<int>(received.size()), kTotal);
    for (int i = 0; i < kTotal; ++i) {
        ASSERT_EQ(received[i], static_cast<uint8_t>(i * 31 + 7)) << "byte " << i;
    }
    EXPECT_EQ(ring.Available(), 0);
}

} // namespace
