/*
 * Starts from the CPUs in the affinity mask and lowers that count by any cgroup CPU quota.
 * UsableCpus reads the two /proc texts once and passes them to HierarchyQuota, first for v2 (an
 * empty controller name) and then for the v1 cpu controller. There the process's group is matched
 * with the mount that shows it, and the quota files are read from the group's directory up to the
 * mount point. Text that is absent or malformed counts as no quota, so the affinity count stands.
 */
#include "platform/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace orvolt {

namespace {

// Keeps empty parts, so "a,,b" gives three and an empty text gives one. The parts are views into
// text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t end = text.find(separator);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<long long> ParseWhole(std::string_view text) {
  text = Trim(text);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole trimmed text must be a number: "12x" stops before its end, and a value too large for
  // long long sets the error.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<double> Quota(std::optional<long long> quota, std::optional<long long> period) {
  // A v1 quota of -1 means no limit, and a zero period must not reach the division.
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return double(*quota) / double(*period);
}

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int AffinityCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 asks about the calling thread. The call can fail, for instance when the kernel's mask is
  // larger than cpu_set_t, and the hardware count then stands in.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // hardware_concurrency may return 0 when the count is unknown.
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

// The tightest quota of the group and of every group above it within the mount.
std::optional<double> HierarchyQuota(std::string_view controller, std::string_view mountinfo,
                                     std::string_view proc_self_cgroup) {
  const std::optional<std::string> group = CgroupOfProcess(proc_self_cgroup, controller);
  const std::optional<CgroupMount> mount = FindCgroupMount(mountinfo, controller);
  if (!group || !mount) return std::nullopt;
  std::string relative = *group;
  // The mount may show only a subtree, so its root is cut from the group path: group "/a/b/c"
  // under root "/a/b" becomes "/c". The check for a following slash keeps "/a/bc" from passing as
  // a child of "/a/b".
  if (mount->root != "/") {
    const bool inside = relative.compare(0, mount->root.size(), mount->root) == 0 &&
                        (relative.size() == mount->root.size() || relative[mount->root.size()] == '/');
    if (!inside) return std::nullopt;
    relative.erase(0, mount->root.size());
  }
  std::optional<double> tightest;
  // For "/a/b" this reads "/a/b", "/a" and finally the mount point itself. Limits of parent groups
  // bind too, so the smallest one found wins; a level without a readable quota is passed over.
  for (;;) {
    const std::string dir = mount->mount_point + relative;
    std::optional<double> quota;
    if (controller.empty()) {
      if (const auto text = ReadText(dir + "/cpu.max")) quota = QuotaFromCpuMax(*text);
    } else {
      const auto quota_us = ReadText(dir + "/cpu.cfs_quota_us");
      const auto period_us = ReadText(dir + "/cpu.cfs_period_us");
      if (quota_us && period_us) quota = QuotaFromCfs(*quota_us, *period_us);
    }
    if (quota && (!tightest || *quota < *tightest)) tightest = quota;
    const size_t slash = relative.find_last_of('/');
    if (relative.empty() || slash == std::string::npos) return tightest;
    relative.erase(slash);
  }
}

}  // namespace

std::optional<double> QuotaFromCpuMax(std::string_view cpu_max) {
  const std::vector<std::string_view> fields = Split(Trim(cpu_max), ' ');
  // "max 100000" means unlimited and gives none, as does any text without exactly two fields.
  if (fields.size() != 2 || fields[0] == "max") return std::nullopt;
  return Quota(ParseWhole(fields[0]), ParseWhole(fields[1]));
}

std::optional<double> QuotaFromCfs(std::string_view quota_us, std::string_view period_us) {
  return Quota(ParseWhole(quota_us), ParseWhole(period_us));
}

std::optional<std::string> CgroupOfProcess(std::string_view proc_self_cgroup, std::string_view controller) {
  for (std::string_view line : Split(proc_self_cgroup, '\n')) {
    // hierarchy-ID:controller-list:path; the path may itself hold colons.
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = Trim(line.substr(second + 1));
    // The v2 line looks like "0::/app", with no controllers. A v1 line such as
    // "4:cpu,cpuacct:/app" is compared item by item, so "cpu" does not match "cpuset".
    const bool match = controller.empty()
                           ? id == "0" && controllers.empty()
                           : std::ranges::count(Split(controllers, ','), controller) > 0;
    // The root group becomes an empty string, so appending it to a mount point adds no extra
    // slash.
    if (match && !path.empty() && path[0] == '/') return std::string(path == "/" ? "" : path);
  }
  return std::nullopt;
}

std::optional<CgroupMount> FindCgroupMount(std::string_view mountinfo, std::string_view controller) {
  for (std::string_view line : Split(mountinfo, '\n')) {
    // id parent major:minor root mount-point options [optional fields...] - type source super-options
    std::vector<std::string_view> fields;
    for (std::string_view field : Split(Trim(line), ' '))
      if (!field.empty()) fields.push_back(field);
    // The number of optional fields varies, so the type and super-options are located from the
    // dash rather than from the start of the line.
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) continue;
    const std::string_view type = dash[1];
    // A v1 mount names its controllers among the super-options, as in "rw,cpu,cpuacct".
    const bool match = controller.empty()
                           ? type == "cgroup2"
                           : type == "cgroup" && std::ranges::count(Split(dash[3], ','), controller) > 0;
    if (!match) continue;
    std::string root(fields[3]);
    if (root.size() > 1 && root.back() == '/') root.pop_back();
    std::string mount_point(fields[4]);
    if (mount_point.size() > 1 && mount_point.back() == '/') mount_point.pop_back();
    return CgroupMount{root, mount_point == "/" ? "" : mount_point};
  }
  return std::nullopt;
}

int UsableCpus() {
  int cpus = AffinityCpus();
  const std::string mountinfo = ReadText("/proc/self/mountinfo").value_or("");
  const std::string groups = ReadText("/proc/self/cgroup").value_or("");
  // Both hierarchies are tried, since a system may mount v1 and v2 side by side. Fractions round
  // down but never below one: a quota of 2.5 allows 2 CPUs, and 0.5 still allows 1.
  for (std::string_view controller : {"", "cpu"})
    if (const auto quota = HierarchyQuota(controller, mountinfo, groups))
      cpus = std::min(cpus, std::max(1, int(std::floor(*quota))));
  return cpus;
}

}  // namespace orvolt
