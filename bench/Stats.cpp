/*
 * Reduces samples to percentiles, reads the clocks and the load average, and formats the results
 * as tab-separated lines. printRow() and printNote() flush after each line, so a reader on a pipe
 * gets it at once and a later abrupt end does not lose it.
 */
#include "Stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace bench {

double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // For 10 samples, p = 95 gives rank 10 and thus the largest, while p = 50 gives rank 5, the
    // lower of the middle two. The clamp keeps the rank within the samples for p at or below 0 or
    // above 100.
    const double rank = std::ceil(p / 100.0 * double(samples.size()));
    const std::size_t index = std::size_t(std::clamp(rank, 1.0, double(samples.size()))) - 1;
    return samples[index];
}

void printRow(const std::string &what, const std::string &measured, const std::string &anchor,
              std::optional<double> ratio, const std::string &goal, std::optional<bool> met)
{
    // An absent value becomes "-", so the row keeps its number of cells; a tab inside one of the
    // texts would shift those after it.
    const std::string ratioCell = ratio ? ratioText(*ratio) : "-";
    const char *verdict = !met ? "-" : *met ? "met" : "missed";
    std::printf("ROW\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", what.c_str(), measured.c_str(),
                anchor.empty() ? "-" : anchor.c_str(), ratioCell.c_str(), goal.empty() ? "-" : goal.c_str(),
                verdict, loadAverage().c_str());
    std::fflush(stdout);
}

std::int64_t monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::int64_t cpuNs()
{
    timespec t{};
    // This clock adds up the CPU time of all the process's threads, not just the caller's.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::string loadAverage()
{
    // The dash stays when the file cannot be opened or parsed.
    char text[64] = "-";
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        double one = 0, five = 0;
        if (std::fscanf(f, "%lf %lf", &one, &five) == 2)
            std::snprintf(text, sizeof text, "%.2f / %.2f", one, five);
        std::fclose(f);
    }
    return text;
}

void printNote(const std::string &text)
{
    std::printf("NOTE\t%s\n", text.c_str());
    std::fflush(stdout);
}

std::string milliseconds(double ns, int decimals)
{
    char text[48];
    // 1234567 ns with three decimals reads "1.235 ms".
    std::snprintf(text, sizeof text, "%.*f ms", decimals, ns / 1e6);
    return text;
}

std::string ratioText(double ratio)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ratio);
    return text;
}

} // namespace bench
