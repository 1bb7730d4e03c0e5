// The number of CPUs this process may keep busy: the CPUs of its affinity mask, lowered by the
// CPU quota of its control group (and of every group above it) where one is set. A container
// limited to one CPU or a `taskset -c 2` sees 1, so worker pools never outnumber the CPUs they
// can run on. The text parsers are separate so that they can be checked without the machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvolt {

// At least 1.
int UsableCpus();

// The CPUs a quota grants from a cgroup v2 `cpu.max` ("150000 100000" is 1.5); none for "max"
// or text that is not a quota.
std::optional<double> QuotaFromCpuMax(std::string_view cpu_max);
// The same from cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us; none for a quota of -1.
std::optional<double> QuotaFromCfs(std::string_view quota_us, std::string_view period_us);

// The process's group in /proc/self/cgroup text: of the unified (v2) hierarchy when controller
// is empty, else of the v1 hierarchy that holds that controller.
std::optional<std::string> CgroupOfProcess(std::string_view proc_self_cgroup, std::string_view controller);

struct CgroupMount {
  std::string root;         // the group that appears at the mount point
  std::string mount_point;  // where it appears
};
// The mount of that hierarchy in /proc/self/mountinfo text.
std::optional<CgroupMount> FindCgroupMount(std::string_view mountinfo, std::string_view controller);

}  // namespace orvolt
