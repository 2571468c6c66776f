#pragma once

// The figures a benchmark program measures against its goals, kept by name and printed as a
// summary once every benchmark has run.

#include <cstdio>
#include <map>
#include <string>

namespace Quillmox::Bench {

struct GoalFigure {
    double value = 0;
    double goal = 0; ///< 0: no goal, the figure is for comparison
    const char *unit = "ms";
};

inline std::map<std::string, GoalFigure> &goalFigures()
{
    static std::map<std::string, GoalFigure> all;
    return all;
}

/// Prints every figure beside its goal, under a heading, with names `nameWidth` wide.
inline void printGoalFigures(const char *heading, int nameWidth)
{
    std::printf("\n%-*s %12s %10s\n", nameWidth, heading, "figure", "goal");
    for (const auto &[name, figure] : goalFigures()) {
        if (figure.goal <= 0) {
            std::printf("%-*s %9.1f %s\n", nameWidth, name.c_str(), figure.value, figure.unit);
            continue;
        }
        std::printf("%-*s %9.1f %s %7s %.*f %s  %s\n", nameWidth, name.c_str(), figure.value,
            figure.unit, "<", figure.goal < 10 ? 1 : 0, figure.goal, figure.unit,
            figure.value < figure.goal ? "met" : "MISSED");
    }
}

} // namespace Quillmox::Bench
