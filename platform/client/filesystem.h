// csl::Unix::FileSystem: the mounted file systems of the machine, from the
// mount table ("/proc/self/mounts" unless set), or from a fixture.
//
// canBackup(path, nfs): the file system that holds path (the mount with the
// longest mount point above it) qualifies when it keeps data: pseudo file
// systems (proc, sysfs, devpts, cgroup, ...) never do; NFS only when nfs is
// true; other network file systems (cifs, smb3, sshfs, ...) never. A path
// outside every mount does not qualify.
#pragma once

#include <string>
#include <vector>

namespace csl {
namespace Unix {

class FileSystem {
 public:
  struct Mount {
    std::string device;
    std::string mountPoint;
    std::string type;
  };

  // The process's table; `instance()->` works as well as `instance().`.
  static FileSystem& instance();
  FileSystem* operator->() { return this; }

  // Reads the mount table again (the fixture when one is set). True when
  // it could be read.
  bool reload();
  bool anyNFS() const;
  bool canBackup(const std::string& path, bool nfs) const;
  const std::vector<Mount>& mounts() const { return mounts_; }
  // The mount that holds path, or null.
  const Mount* mountOf(const std::string& path) const;

  static bool IsPseudo(const std::string& type);
  static bool IsNetwork(const std::string& type);

  // Test seams: a mount table file to read, or fixed mounts; both empty
  // return to the machine's table. Either takes effect at the next reload.
  static void SetMountTable(const std::string& path);
  static void SetFixture(const std::vector<Mount>& mounts);
  static void ClearFixture();
  // How many times any table was reloaded in this process.
  static unsigned long ReloadCount();

 private:
  std::vector<Mount> mounts_;
};

}  // namespace Unix
}  // namespace csl
