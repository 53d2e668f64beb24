// The radix-10 and radix-16 number format (Processor::NumberFormatHEX through the NumberFormat
// interface) on 10 million 64-bit integers of every length, beside std::to_chars writing the
// same values into buffers of the same size. Goal: a ratio of at most 2 in each radix.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "processor/number_format.h"

namespace {

constexpr size_t kValues = 10000000;
constexpr int kRounds = 5;
// Every value goes into one of these slots in turn.
constexpr size_t kSlots = 1024;
constexpr size_t kSlotUnits = 32;

// Values of 1 to 20 decimal digits, from a fixed pseudo-random sequence.
std::vector<uint64_t> MakeValues() {
    std::vector<uint64_t> values(kValues);
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (uint64_t& value : values) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        value = state >> (state % 64);
    }
    return values;
}

template <typename Run>
double Milliseconds(Run run) {
    const auto begin = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - begin;
    return spent.count();
}

void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

struct Result {
    double ours_ms;
    double peer_ms;
};

Result Measure(int32_t kind, int base, const std::vector<uint64_t>& values) {
    const std::unique_ptr<Processor::NumberFormat> format = Processor::CreateNumberFormat(kind);
    std::vector<UChar> units(kSlots * kSlotUnits);
    std::vector<char> bytes(kSlots * kSlotUnits);
    size_t ours_total = 0, peer_total = 0;
    const auto ours = [&] {
        size_t total = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            UChar* slot = units.data() + (i % kSlots) * kSlotUnits;
            total += static_cast<size_t>(format->FormatToBuffer(
                slot, kSlotUnits, Processor::Variant::FromULong64(values[i]), 0));
        }
        ours_total = total;
    };
    const auto peer = [&] {
        size_t total = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            char* slot = bytes.data() + (i % kSlots) * kSlotUnits;
            total += static_cast<size_t>(
                std::to_chars(slot, slot + kSlotUnits, values[i], base).ptr - slot);
        }
        peer_total = total;
    };
    Result best{1e30, 1e30};
    for (int round = 0; round < kRounds; ++round) {
        best.ours_ms = std::min(best.ours_ms, Milliseconds(ours));
        best.peer_ms = std::min(best.peer_ms, Milliseconds(peer));
    }
    if (ours_total != peer_total) Fail("the digit counts differ");
    // The last slots hold the same digits (to_chars writes lower-case letters).
    for (size_t slot = 0; slot < kSlots; ++slot)
        for (size_t k = 0; k < kSlotUnits && bytes[slot * kSlotUnits + k] != 0; ++k) {
            const char c = bytes[slot * kSlotUnits + k];
            const UChar expected = static_cast<UChar>(c >= 'a' ? c - 'a' + 'A' : c);
            if (units[slot * kSlotUnits + k] != expected) Fail("the digits differ");
        }
    return best;
}

}  // namespace

int main() {
    const std::vector<uint64_t> values = MakeValues();
    const Result decimal = Measure(Processor::kDecimalNumberFormat, 10, values);
    const Result hex = Measure(Processor::kHexNumberFormat, 16, values);
    std::printf("10 million 64-bit integers of 1 to 20 digits\n");
    std::printf("radix 10: FormatToBuffer %.1f ms, std::to_chars %.1f ms, ratio %.2f (goal <= 2)\n",
                decimal.ours_ms, decimal.peer_ms, decimal.ours_ms / decimal.peer_ms);
    std::printf("radix 16: FormatToBuffer %.1f ms, std::to_chars %.1f ms, ratio %.2f (goal <= 2)\n",
                hex.ours_ms, hex.peer_ms, hex.ours_ms / hex.peer_ms);
    return 0;
}
