// SPDX-License-Identifier: BSD-2-Clause
// The durability model the crash tests stand on: what a crash may leave of
// unflushed bytes and names, exactly.
#include "DurabilityModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace dravik::crash {
namespace {

using State = DurabilityModel::State;
// Runs short sequences of file operations on a durability model and compares the states a crash
// could leave with an exact set. Each table row gets a fresh model holding one settled file,
// applies its steps and then asks for the crash states, so a missing state fails as well as a
// surplus one. A separate test makes name operations that must be refused and must leave nothing
// pending.
const std::string nul2("\0\0", 2);

struct ModelCase {
  const char* name;
  std::function<void(DurabilityModel&)> steps;  // on a disk holding /d/a = "a"
  std::set<State> crashStates;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ModelCase.
void PrintTo(const ModelCase& row, std::ostream* stream) {
  *stream << row.name;
}

class DurabilityModelCrash : public ::testing::TestWithParam<ModelCase> {};

TEST_P(DurabilityModelCrash, LeavesExactlyTheseStates) {
  DurabilityModel model = DurabilityModel::FromState({{"/d/a", "a"}});
  GetParam().steps(model);
  EXPECT_EQ(model.CrashStates(), GetParam().crashStates);
}

INSTANTIATE_TEST_SUITE_P(
    Model, DurabilityModelCrash,
    ::testing::Values(
        ModelCase{"NothingPendingLeavesTheDiskAsItIs", [](DurabilityModel&) {}, {{{"/d/a", "a"}}}},
        // The size and the block each on their own: gone, zeros, or whole.
        ModelCase{"UnflushedBytesMayBeLostTornOrKept",
                  [](DurabilityModel& model) {
                    const auto node = model.NewNode();
                    model.AddName("/d", "n", node);
                    model.FlushDirectory("/d");
                    // The name is already flushed, so only the bytes are in doubt. Size 0 gives an
                    // empty file, size 2 without the block gives two NULs, and both give xy. nul2
                    // needs its explicit length: a plain literal would end at the first NUL and
                    // equal the empty file.
                    model.WriteAt(node, 0, "xy");
                  },
                  {{{"/d/a", "a"}, {"/d/n", ""}},
                   {{"/d/a", "a"}, {"/d/n", nul2}},
                   {{"/d/a", "a"}, {"/d/n", "xy"}}}},
        ModelCase{"FlushedFileWithoutDirectoryFlushMayLoseItsName",
                  [](DurabilityModel& model) {
                    const auto node = model.NewNode();
                    model.AddName("/d", "n", node);
                    model.WriteAt(node, 0, "xy");
                    // Settles the bytes but not the name: n is either absent or whole, never empty
                    // or zeroed.
                    model.FlushNode(node);
                  },
                  {{{"/d/a", "a"}}, {{"/d/a", "a"}, {"/d/n", "xy"}}}},
        ModelCase{
            "NameOperationsSurviveAsAPrefixInOrder",
            [](DurabilityModel& model) {
              model.Rename("/d", "a", "b", false);
              const auto node = model.NewNode();
              model.WriteAt(node, 0, "c");
              // Flushed before c gets its name, so only the three name operations vary: their
              // prefixes of length 0 to 3 give the four states.
              model.FlushNode(node);
              model.AddName("/d", "c", node);
              model.Remove("/d", "b");
            },
            {{{"/d/a", "a"}}, {{"/d/b", "a"}}, {{"/d/b", "a"}, {"/d/c", "c"}}, {{"/d/c", "c"}}}},
        ModelCase{"FlushedDirectoryKeepsEveryName",
                  [](DurabilityModel& model) {
                    model.AddName("/d", "b", *model.Find("/d", "a"));
                    model.Remove("/d", "a");
                    model.FlushDirectory("/d");
                  },
                  {{{"/d/b", "a"}}}},
        ModelCase{"TwoNamesOfOneFileReadTheSameBytes",
                  [](DurabilityModel& model) {
                    const auto node = *model.Find("/d", "a");
                    model.AddName("/d", "b", node);
                    model.FlushDirectory("/d");
                    // Overwrites one byte with one, so the size stays 1 and only the block is old
                    // or new. Both names share the node and never differ.
                    model.WriteAt(node, 0, "z");
                  },
                  {{{"/d/a", "a"}, {"/d/b", "a"}}, {{"/d/a", "z"}, {"/d/b", "z"}}}}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

TEST(DurabilityModelRefusal, NameOperationsFailWhereARealSystemsWould) {
  DurabilityModel model = DurabilityModel::FromState({{"/d/a", "a"}, {"/d/b", "b"}});
  EXPECT_FALSE(model.AddName("/d", "a", model.NewNode()));
  EXPECT_FALSE(model.Rename("/d", "a", "b", false));
  EXPECT_FALSE(model.Rename("/d", "missing", "c", true));
  EXPECT_FALSE(model.Remove("/d", "missing"));
  // Refused calls leave no pending operation, and the unnamed node from NewNode shows in no state.
  EXPECT_EQ(model.CrashStates(), (std::set<State>{{{"/d/a", "a"}, {"/d/b", "b"}}}));
}

}  // namespace
}  // namespace dravik::crash
