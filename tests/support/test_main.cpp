#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// As root, leave the machine's network: a private namespace whose only interface is loopback,
// brought up so tests can still talk to themselves on 127.0.0.0/8.
void EnterLoopbackOnlyNetwork() {
  if (geteuid() != 0) return;
  if (unshare(CLONE_NEWNET) != 0) {
    std::perror("warning: no private network namespace (unshare)");
    return;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return;
  ifreq req{};
  std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  if (ioctl(fd, SIOCGIFFLAGS, &req) == 0) {
    req.ifr_flags = short(req.ifr_flags | IFF_UP);
    if (ioctl(fd, SIOCSIFFLAGS, &req) != 0) std::perror("warning: loopback not up");
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  EnterLoopbackOnlyNetwork();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
