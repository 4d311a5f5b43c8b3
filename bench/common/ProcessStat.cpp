/*
 * Reports what /proc and the scheduler say about the machine and a process: the one-minute load,
 * how many of the process's threads run under SCHED_BATCH, and how many processors this process
 * may use.
 */
#include "ProcessStat.h"

#include <sched.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Field 41 of /proc/PID/task/TID/stat, counted from 1; the fields from the
// third on follow the name's closing parenthesis.
constexpr int kPolicyField = 41;

}  // namespace

double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

int ThreadsUnderBatch(pid_t pid) {
    int count = 0;
    std::error_code error;
    // If the process is gone, the error code leaves the loop empty and the count is 0.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const std::string stat = ReadText(task.path().string() + "/stat");
        // The last ')' is used because a thread name may itself hold parentheses or spaces; close
        // + 2 skips ") " to reach field 3.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        for (int i = 3; i <= kPolicyField && fields >> field; ++i)
            if (i == kPolicyField && field == std::to_string(SCHED_BATCH)) ++count;
    }
    return count;
}

int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Returns 0 if the affinity call fails.
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
}
