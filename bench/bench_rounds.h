// Timing shared by the benchmarks: an operation of ours and its peer run alternately for a few
// rounds, so that both see the same load on a shared machine, and the median is printed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace bench {

constexpr int kRounds = 5;

// Ends the benchmark: a result that differs from the peer's must not be timed.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "benchmark failed: %s\n", what);
    std::exit(1);
}

inline void Require(bool condition, const char* what) {
    if (!condition) Fail(what);
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds of one call of `run`.
inline double TimeMs(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Milliseconds of one call of `run` in a child process forked for it, so that the state of the
// heap that earlier calls of either side left behind never counts.
inline double TimeMsInChild(const std::function<void()>& run) {
    int pipe_fds[2];
    Require(pipe(pipe_fds) == 0, "pipe");
    std::fflush(stdout);
    const pid_t child = fork();
    Require(child >= 0, "fork");
    if (child == 0) {
        close(pipe_fds[0]);
        const double ms = TimeMs(run);
        _exit(write(pipe_fds[1], &ms, sizeof ms) == sizeof ms ? 0 : 1);
    }
    close(pipe_fds[1]);
    double ms = 0;
    const bool reported = read(pipe_fds[0], &ms, sizeof ms) == sizeof ms;
    close(pipe_fds[0]);
    int status = 0;
    Require(waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                reported,
            "the timed child process");
    return ms;
}

struct Comparison {
    double ours_ms;
    double peer_ms;
    double ratio;  // the median of the rounds' ratios
};

using Timer = double (*)(const std::function<void()>&);

// Times every side once per round, in the order given: one list of times per side.
inline std::vector<std::vector<double>> TimeRounds(const std::vector<std::function<void()>>& sides,
                                                   Timer time = TimeMs) {
    std::vector<std::vector<double>> times(sides.size());
    for (int round = 0; round < kRounds; ++round)
        for (size_t side = 0; side < sides.size(); ++side) times[side].push_back(time(sides[side]));
    return times;
}

inline Comparison Compare(const std::vector<double>& ours, const std::vector<double>& peer) {
    std::vector<double> ratios;
    for (size_t round = 0; round < ours.size(); ++round)
        ratios.push_back(ours[round] / peer[round]);
    return {Median(ours), Median(peer), Median(ratios)};
}

// Runs `peer` then `ours` in each round.
inline Comparison Compare(const std::function<void()>& ours, const std::function<void()>& peer,
                          Timer time = TimeMs) {
    const std::vector<std::vector<double>> times = TimeRounds({peer, ours}, time);
    return Compare(times[1], times[0]);
}

// One row: "<operation> <ours> <time> <peer> <time> ratio <r> (goal <= <g>)"; a goal of 0 is
// none (the peer is a limit to compare with, not one to reach).
inline void PrintRow(const char* operation, const char* ours, const char* peer,
                     const Comparison& result, double goal, const char* unit = "ms") {
    std::printf("%-40s %-16s %10.3f %s  %-16s %10.3f %s  ratio %5.2f", operation, ours,
                result.ours_ms, unit, peer, result.peer_ms, unit, result.ratio);
    if (goal > 0) std::printf(" (goal <= %g)%s", goal, result.ratio <= goal ? "" : "  MISSED");
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace bench
