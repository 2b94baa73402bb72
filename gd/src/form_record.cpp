// Recording a form (mode 1): the form file is created at the start of the job
// with its header (magic, form name, head width), every command of the job is
// written to it by the output step (command_output.cpp) with a dot-count
// record after each raster command, and it is closed at the end of the job.
#include "form.h"
#include "form_file.h"

#include "overlay_check.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace gd {
namespace {

int fd_of(const APPDEV *pdev) { return static_cast<int>(reinterpret_cast<std::intptr_t>(pdev->hFormFile)) - 1; }

} // namespace

bool form_file_write(APPDEV *pdev, std::span<const BYTE> bytes) {
  const int fd = fd_of(pdev);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void form_file_close(APPDEV *pdev) {
  const int fd = fd_of(pdev);
  if (fd >= 0) ::close(fd);
  pdev->hFormFile = nullptr;
}

bool form_record_start(COMMAND_CONTEXT *c) {
  APPDEV *pdev = c->pPdev;
  JOB_SETTINGS &s = *c->pSettings;
  form_file_close(pdev);
  // Only a ".ofe" file in an existing folder is written (replaced).
  auto path = jobsettings::UsableFormPath(s);
  if (!path) return false;
  // Replaces any file there; no one else may write it while it is recorded.
  const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  pdev->hFormFile = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd) + 1);
  BYTE header[kFormHeaderSize] = {};
  std::memcpy(header, kFormMagic, sizeof kFormMagic);
  std::memcpy(header + 8, s.szFormName, sizeof s.szFormName);
  header[8 + sizeof s.szFormName - 2] = header[8 + sizeof s.szFormName - 1] = 0; // the name stays terminated
  const DWORD width = GD_HEAD_WIDTH_DOTS;
  for (int i = 0; i < 4; ++i) header[72 + i] = static_cast<BYTE>(width >> (8 * i));
  if (!form_file_write(pdev, header)) {
    form_file_close(pdev);
    return false;
  }
  pdev->wFormPageCount = static_cast<WORD>(s.nFormPage);
  std::memset(c->pDotCountRecord, 0, GD_DOT_COUNT_RECORD_SIZE);
  return true;
}

} // namespace gd
