// 100,000 keys typed ahead: taken in order and none lost while the program
// keeps up, and a flood beyond the queue's 15 dropped and counted without
// the queue growing.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "tests/program/fixture.h"

namespace kxtest {
namespace {

using TypeAhead = ProgramTest;

std::string Answer(int i) {
    return "answer" + std::to_string(i);
}

// The keys of one answer: `pairs` times a character and a Backspace, which
// leaves nothing only when each Backspace comes after its character, then
// the answer and Enter.
void AddAnswer(std::vector<kx::Keystroke>& keys, int i, int pairs) {
    for (int p = 0; p < pairs; ++p) {
        keys.push_back({static_cast<std::uint8_t>('A' + p % 26), 0});
        keys.push_back({8, 14});
    }
    for (const char c : Answer(i)) keys.push_back({static_cast<std::uint8_t>(c), 0});
    keys.push_back({13, 28});
}

TEST_F(TypeAhead, AHundredThousandKeysAreTakenInOrder) {
    std::array<std::string, 20> answers;
    for (int i = 1; i <= 20; ++i) answers[static_cast<std::size_t>(i - 1)] = Answer(i);
    const std::string want = ApplicationFile(answers);

    std::vector<kx::Keystroke> keys;
    // The menu first: down, up and refused keys, ending back at apply.
    for (int i = 0; i < 500; ++i) {
        keys.push_back({'2', 3});
        keys.push_back({'x', 45});
        keys.push_back({'8', 9});
    }
    keys.push_back({'s', 31});
    for (int i = 1; i <= 20; ++i) AddAnswer(keys, i, 2460);
    ASSERT_GE(keys.size(), 100000U);

    // Whenever the program waits, the typist has typed as far ahead as the
    // queue holds.
    std::size_t next = 0;
    std::vector<Step> script;
    const std::size_t refills = keys.size() / kx::kKeyQueueCapacity + 1;
    for (std::size_t i = 0; i < refills; ++i) {
        script.push_back(Do([&] {
            kx::Machine& m = kx::M();
            while (next < keys.size() && m.keys.size() < kx::kKeyQueueCapacity) kx::PushKey(keys[next++]);
        }));
    }
    const RunResult r = Run([] { kx::M().logging = false; }, script);
    EXPECT_TRUE(r.scriptExhausted) << r.report;  // back at the menu
    EXPECT_EQ(next, keys.size());
    EXPECT_EQ(kx::M().queueOverflows, 0U);
    EXPECT_EQ(r.overflowBeeps, 0);
    EXPECT_EQ(ReadFile("KXNET.APP"), want);
}

TEST_F(TypeAhead, AFloodKeepsTheFirstFifteenAndCountsTheRest) {
    constexpr std::size_t kFlood = 100000;
    std::size_t held = 0;
    const auto flood = Do([&] {
        // Fourteen characters and Enter fit; everything after is dropped,
        // Enters included, or they would end later answers.
        for (std::size_t i = 0; i < kFlood; ++i) {
            const auto c = static_cast<std::uint8_t>(i % 15 == 14 ? 13 : 'a' + i % 15);
            kx::PushKey({c, 0});
        }
        held = kx::M().keys.size();
    });
    std::vector<Step> script{Key('s'), flood};
    for (int i = 2; i <= 20; ++i) script = script + Line(Answer(i));
    const RunResult r = Run(script);
    EXPECT_TRUE(r.scriptExhausted) << r.report;
    EXPECT_EQ(held, kx::kKeyQueueCapacity);
    EXPECT_EQ(kx::M().queueOverflows, kFlood - kx::kKeyQueueCapacity);
    EXPECT_EQ(static_cast<std::size_t>(r.overflowBeeps), kFlood - kx::kKeyQueueCapacity);
    const std::string file = ReadFile("KXNET.APP");
    EXPECT_TRUE(file.starts_with("HANDLE:abcdefghijklmn\r\nREAL NAME:answer2\r\n")) << file.substr(0, 60);
}

}  // namespace
}  // namespace kxtest
