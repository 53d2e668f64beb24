// The progress estimate of a dkms build: the output's phase texts against the elapsed time.
#include "linux_install/driver/build_progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One read of the build output and the state expected after it. The scale is a speed in percent of
// the reference build: the cases fit a reference that reaches "make oldconfig" at 4046 ms, so
// seeing it at 8092 ms gives 404600 / 8092 = 50.
struct Update {
    std::string output;  // the whole output so far
    uint64_t elapsed_ms;
    unsigned percent;
    unsigned phase;
    uint64_t scale;
};

// The percentages fit elapsed * scale / 100 against a whole of 150000 ms: 30000 ms at scale 50
// count as 15000, which is 10 percent. Divisions round down, and a phase sets the scale only when
// its text is first seen.
TEST(BuildProgressTest, PhaseTextsCalibrateTheSpeed) {
    // This text starts no phase, so the cases that hold it alone still expect phase 0 and scale
    // 200.
    const std::string first = "make mrproper\n";
    const std::string oldconfig = first + "make oldconfig\n";
    const std::string dep = oldconfig + "make dep\n";
    const std::string all = dep + "cleaning build area\ncleaning kernel tree\nBuild Completed\n";
    const struct {
        const char* name;
        std::vector<Update> updates;
    } kCases[] = {
        {"before any phase text the scale is 200",
         {{"", 750, 1, 0, 200}, {first, 75000, 100, 0, 200}}},
        {"'make oldconfig' at 8092 ms",
         {{oldconfig, 8092, 2, 1, 50}, {oldconfig, 30000, 10, 1, 50}}},
        {"a fast build", {{oldconfig, 2023, 2, 1, 200}, {dep, 6509, 17, 2, 399}}},
        {"every phase text at once takes the last", {{all, 149777, 99, 5, 100}}},
        {"texts in a later read",
         {{first, 1000, 1, 0, 200}, {oldconfig, 4046, 2, 1, 100}, {dep, 26035, 17, 2, 100}}},
        {"a phase text at 0 ms leaves the scale",
         {{oldconfig, 0, 0, 1, 200}, {oldconfig, 1500, 2, 1, 200}}},
        {"the percent never goes above 100",
         {{oldconfig, 1, 2, 1, 404600}, {oldconfig, 1000, 100, 1, 404600}}},
        {"nor down when a slow phase lowers the scale",
         {{"", 60000, 80, 0, 200}, {oldconfig, 60000, 80, 1, 6}, {oldconfig, 70000, 80, 1, 6}}},
        {"a build far slower than the reference",
         {{oldconfig, 500000, 0, 1, 0}, {oldconfig, 900000, 0, 1, 0}}},
        {"hours without a phase text", {{"", UINT64_C(1) << 62, 100, 0, 200}}},
        {"the last phase text ends the search", {{all + "make oldconfig\n", 300000, 98, 5, 49}}},
    };
    for (const auto& c : kCases) {
        // The updates of one case share an object because phase, scale and the highest percent
        // carry over: 80 stays 80 even when the new scale of 6 would give only 2.
        BuildProgress progress;
        for (size_t i = 0; i < c.updates.size(); ++i) {
            const Update& u = c.updates[i];
            // Update must run before phase() and scale() are read. With 2^62 ms, a plain 64-bit
            // product with 200 would wrap to 0, yet 100 is expected.
            EXPECT_EQ(progress.Update(u.output, u.elapsed_ms), u.percent) << c.name << ", " << i;
            EXPECT_EQ(progress.phase(), u.phase) << c.name << ", " << i;
            EXPECT_EQ(progress.scale(), u.scale) << c.name << ", " << i;
        }
    }
}

}  // namespace
