/*
 * Checks how the number of CPUs a process may keep busy follows from cgroup quotas and the
 * affinity mask. The parsers get literal text in the format of the kernel's files, so those tests
 * need no cgroup setup. The last test asks the running system and narrows the calling thread's
 * mask for a moment.
 */
#include "platform/usable_cpus.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvolt {
namespace {

TEST(UsableCpus, QuotasFromCgroupFiles) {
  struct Case {
    std::string text;
    std::optional<double> cpus;
  };
  // The limit is quota over period: 150000 / 100000 gives 1.5 CPUs. "max", a missing or zero
  // period and anything but plain digits, even "1e5", mean no limit rather than zero CPUs.
  const std::vector<Case> cpu_max = {
      {"max 100000\n", std::nullopt}, {"150000 100000\n", 1.5}, {"100000 100000", 1.0},
      {"50000 100000\n", 0.5},        {"400000 50000\n", 8.0},  {"", std::nullopt},
      {"100000\n", std::nullopt},     {"x 100000", std::nullopt}, {"100000 0", std::nullopt},
      {"1e5 100000", std::nullopt},
  };
  for (const Case& c : cpu_max) EXPECT_EQ(QuotaFromCpuMax(c.text), c.cpus) << c.text;
  EXPECT_EQ(QuotaFromCfs("-1\n", "100000\n"), std::nullopt);
  EXPECT_EQ(QuotaFromCfs("250000\n", "100000\n"), 2.5);
  EXPECT_EQ(QuotaFromCfs("250000\n", ""), std::nullopt);
}

TEST(UsableCpus, FindsTheProcessGroupAndItsMount) {
  const std::string unified = "0::/user.slice/user-1000.slice/session-2.scope\n";
  // The cpuset line stands before cpu,cpuacct, so matching "cpu" as a mere prefix would pick the
  // wrong group. The path may hold colons itself: only the first two separate fields.
  const std::string hybrid =
      "9:name=systemd:/\n4:memory:/jobs/7\n3:cpuset:/\n1:cpu,cpuacct:/docker/ab:cd\n0::/\n";
  EXPECT_EQ(CgroupOfProcess(unified, ""), "/user.slice/user-1000.slice/session-2.scope");
  EXPECT_EQ(CgroupOfProcess(unified, "cpu"), std::nullopt);
  EXPECT_EQ(CgroupOfProcess(hybrid, ""), "");  // the root group
  EXPECT_EQ(CgroupOfProcess(hybrid, "cpu"), "/docker/ab:cd");
  EXPECT_EQ(CgroupOfProcess(hybrid, "cpuacct"), "/docker/ab:cd");
  EXPECT_EQ(CgroupOfProcess("garbage\n", ""), std::nullopt);

  const std::string mountinfo =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "30 24 0:26 /kubepods/pod1/ /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n"
      "35 25 0:30 / /sys/fs/cgroup/cpuset rw,nosuid shared:9 - cgroup cgroup rw,cpuset\n"
      "36 25 0:31 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid shared:10 - cgroup cgroup rw,cpu,cpuacct\n";
  const auto v2 = FindCgroupMount(mountinfo, "");
  ASSERT_TRUE(v2.has_value());
  EXPECT_EQ(v2->root, "/kubepods/pod1");
  EXPECT_EQ(v2->mount_point, "/sys/fs/cgroup");
  const auto cpu = FindCgroupMount(mountinfo, "cpu");  // not the cpuset hierarchy
  ASSERT_TRUE(cpu.has_value());
  EXPECT_EQ(cpu->root, "/");
  EXPECT_EQ(cpu->mount_point, "/sys/fs/cgroup/cpu,cpuacct");
  EXPECT_FALSE(FindCgroupMount(mountinfo, "memory").has_value());
}

// As under `taskset -c N`: a thread bound to one CPU may keep only one busy.
TEST(UsableCpus, FollowsTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  EXPECT_GE(UsableCpus(), 1);
  EXPECT_LE(UsableCpus(), CPU_COUNT(&saved));
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int usable = UsableCpus();
  // The mask is restored before the result is checked, so a wrong count cannot leave later tests
  // bound to one CPU.
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(usable, 1);
}

}  // namespace
}  // namespace orvolt
