#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Order statistics of a run's samples, and the one row format every bench
// program prints for ./scripts/bench to gather into its table.
namespace bench {

// Nearest-rank percentile, p in (0, 100]; 0 for no samples.
double percentile(std::vector<double> samples, double p);
inline double median(const std::vector<double> &samples) { return percentile(samples, 50); }

// One line on stdout: "ROW<TAB>what<TAB>measured<TAB>anchor<TAB>ratio<TAB>goal<TAB>verdict<TAB>load".
// Without a ratio or a goal those cells read "-". The load is the machine's 1- and
// 5-minute load average as the row is printed, just after its measurement.
void printRow(const std::string &what, const std::string &measured, const std::string &anchor,
              std::optional<double> ratio, const std::string &goal, std::optional<bool> met);
std::string loadAverage();
// CLOCK_MONOTONIC, and this process's CPU time, in nanoseconds.
std::int64_t monotonicNs();
std::int64_t cpuNs();
// A note printed under the table.
void printNote(const std::string &text);

std::string milliseconds(double ns, int decimals = 3);
// A ratio as the table shows it: three decimals.
std::string ratioText(double ratio);

} // namespace bench
