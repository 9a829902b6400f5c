#include "lib/platform/file_identity.h"

#include <io.h>
#include <windows.h>

#include "lib/platform/file_io.h"

namespace {

FileIdentity identity_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) return {};
  FileIdentity id;
  id.known = true;
  id.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  id.regular = !id.directory;
  id.device = info.dwVolumeSerialNumber;
  id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.size = id.regular ? (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow : 0;
  return id;
}

}  // namespace

FileIdentity file_identity(const std::string& utf8_path) {
  // No access asked for, every kind of sharing allowed: only the attributes
  // are read. Backup semantics let a directory be opened as well.
  const HANDLE handle = CreateFileW(utf8_to_wide(utf8_path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const FileIdentity id = identity_of(handle);
  CloseHandle(handle);
  return id;
}

FileIdentity open_file_identity(FILE* file) {
  const intptr_t handle = _get_osfhandle(_fileno(file));
  return handle == -1 ? FileIdentity{} : identity_of(reinterpret_cast<HANDLE>(handle));
}
