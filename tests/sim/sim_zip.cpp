/*
 * Builds a ZIP archive in memory by letting minizip write it to a temporary file made with
 * mkstemp, then reading that file back and removing it. Entries are written stored or deflated in
 * the given order.
 */
#include "tests/sim/sim_zip.h"

#include <zip.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace CamSim {

std::string makeZip(const std::vector<ZipEntry>& entries)
{
    // minizip writes files; the archive goes through a private temporary one.
    char path[] = "/tmp/camsim-zip-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("cannot make a temporary file for a ZIP archive");
    close(fd);
    zipFile zip = zipOpen64(path, APPEND_STATUS_CREATE);
    if (!zip) {
        std::remove(path);
        throw std::runtime_error("minizip cannot open the archive");
    }
    bool ok = true;
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info{};
        // Once ok is false, && skips every later minizip call, so no entry is written after a
        // failed one.
        ok = ok && zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         entry.deflate ? Z_DEFLATED : 0,
                                         entry.deflate ? Z_DEFAULT_COMPRESSION : 0, 0) == ZIP_OK;
        ok = ok &&
             zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose runs before ok is tested, so the archive is closed and the temporary file removed
    // even after a failure; only then is the error thrown.
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    std::remove(path);
    if (!ok)
        throw std::runtime_error("minizip failed to write the archive");
    return bytes.str();
}

} // namespace CamSim
